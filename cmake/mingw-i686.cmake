# SPDX-License-Identifier: BSD-2-Clause
# Cross-building the 32-bit Windows plug-in on Linux with MinGW-w64 (i686).
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZIDIZAZ_MINGW_PREFIX i686-w64-mingw32)
# The win32 thread model: the plug-in starts no thread and takes no lock, so it
# has no use for the pthread emulation of the posix flavour.
find_program(ZIDIZAZ_MINGW_GXX NAMES ${ZIDIZAZ_MINGW_PREFIX}-g++-win32 ${ZIDIZAZ_MINGW_PREFIX}-g++ REQUIRED)
# The kernels come out faster from clang++ (same bits, as in the native build):
# where it is installed it compiles for the same target against the MinGW
# g++'s own C++ library, and links through the same binutils. Otherwise, or
# with -DZIDIZAZ_PREFER_CLANG=OFF, the MinGW g++ does everything.
set(ZIDIZAZ_MINGW_CLANG OFF)
if(NOT DEFINED ZIDIZAZ_PREFER_CLANG OR ZIDIZAZ_PREFER_CLANG)
  find_program(ZIDIZAZ_CLANGXX NAMES clang++)
  file(GLOB ZIDIZAZ_MINGW_GCC_DIRS /usr/lib/gcc/${ZIDIZAZ_MINGW_PREFIX}/*-win32)
  if(ZIDIZAZ_CLANGXX AND ZIDIZAZ_MINGW_GCC_DIRS)
    list(GET ZIDIZAZ_MINGW_GCC_DIRS 0 ZIDIZAZ_MINGW_GCC_DIR)
    if(EXISTS ${ZIDIZAZ_MINGW_GCC_DIR}/include/c++/${ZIDIZAZ_MINGW_PREFIX})
      set(ZIDIZAZ_MINGW_CLANG ON)
    endif()
  endif()
endif()
if(ZIDIZAZ_MINGW_CLANG)
  set(CMAKE_CXX_COMPILER ${ZIDIZAZ_CLANGXX})
  set(CMAKE_CXX_COMPILER_TARGET ${ZIDIZAZ_MINGW_PREFIX})
  set(ZIDIZAZ_MINGW_CLANG_FLAGS
    "-isystem ${ZIDIZAZ_MINGW_GCC_DIR}/include/c++ -isystem ${ZIDIZAZ_MINGW_GCC_DIR}/include/c++/${ZIDIZAZ_MINGW_PREFIX}")
  set(ZIDIZAZ_MINGW_CLANG_LINK "-L${ZIDIZAZ_MINGW_GCC_DIR}")
else()
  set(CMAKE_CXX_COMPILER ${ZIDIZAZ_MINGW_GXX})
  set(ZIDIZAZ_MINGW_CLANG_FLAGS "")
  set(ZIDIZAZ_MINGW_CLANG_LINK "")
endif()
find_program(CMAKE_C_COMPILER NAMES ${ZIDIZAZ_MINGW_PREFIX}-gcc-win32 ${ZIDIZAZ_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${ZIDIZAZ_MINGW_PREFIX}-windres)
find_program(CMAKE_OBJDUMP NAMES ${ZIDIZAZ_MINGW_PREFIX}-objdump)

# Bit-exactness with the native build: SSE2 doubles rounded operation by
# operation, never the x87 unit's wider intermediates, and no fused multiply-add.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off ${ZIDIZAZ_MINGW_CLANG_FLAGS}")
# One self-contained file: the C++ runtime and libgcc are linked in, so the
# plug-in and the test host need no MinGW runtime DLL next to them.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ ${ZIDIZAZ_MINGW_CLANG_LINK}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ ${ZIDIZAZ_MINGW_CLANG_LINK}")

# Test programs of the cross build run under Wine, through a wrapper that
# keeps Wine headless and in the build's own prefix (ctest prefixes them with it).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ZIDIZAZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
