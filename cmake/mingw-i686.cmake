# Cross-building the 32-bit Windows plug-in on Linux with MinGW-w64 (i686).
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZIDIZAZ_MINGW_PREFIX i686-w64-mingw32)
# The win32 thread model: the plug-in starts no thread and takes no lock, so it
# has no use for the pthread emulation of the posix flavour.
find_program(CMAKE_CXX_COMPILER NAMES ${ZIDIZAZ_MINGW_PREFIX}-g++-win32 ${ZIDIZAZ_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${ZIDIZAZ_MINGW_PREFIX}-gcc-win32 ${ZIDIZAZ_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${ZIDIZAZ_MINGW_PREFIX}-windres)
find_program(CMAKE_OBJDUMP NAMES ${ZIDIZAZ_MINGW_PREFIX}-objdump)

# Bit-exactness with the native build: SSE2 doubles rounded operation by
# operation, never the x87 unit's wider intermediates, and no fused multiply-add.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
# One self-contained file: the C++ runtime and libgcc are linked in, so the
# plug-in and the test host need no MinGW runtime DLL next to them.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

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
