# SPDX-License-Identifier: BSD-2-Clause
# The library as users get it: include/zidizaz/zidizaz.h (C) and zidizaz.hpp
# (C++ over the C interface) in front of the engine.
#
# zidizaz_interface (src/api/) is the interface's code for the front ends
# built here (the command, the tests). The installed libzidizaz.a and
# libzidizaz.so are made of the same objects as it and the layers below it;
# the shared one exports only the interface's functions (everything else is
# compiled with hidden visibility), and its soname carries the interface's
# major version. zidizaz::zidizaz and zidizaz::zidizaz_static name them in
# this tree as the installed CMake package names them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The release is written once, in project(); the header's interface version
# is the promise to callers, and the soname carries its major number. A
# release whose major number differs from the header's would promise one
# thing and install another.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/zidizaz/zidizaz.h zidizaz_api_major_line
     REGEX "^#define ZIDIZAZ_API_VERSION_MAJOR [0-9]+")
string(REGEX MATCH "[0-9]+$" zidizaz_api_major "${zidizaz_api_major_line}")
if(NOT zidizaz_api_major STREQUAL PROJECT_VERSION_MAJOR)
  message(FATAL_ERROR "include/zidizaz/zidizaz.h has ZIDIZAZ_API_VERSION_MAJOR ${zidizaz_api_major}, but the "
                      "project's version is ${PROJECT_VERSION}: make the two major numbers agree")
endif()

# The interface's own objects export its functions (ZIDIZAZ_API); whoever
# links them statically imports nothing.
target_compile_definitions(zidizaz_interface PRIVATE ZIDIZAZ_BUILDING_LIBRARY INTERFACE ZIDIZAZ_STATIC)

# The installed libraries are made of these parts' objects; only the
# interface's functions are visible outside them.
set(zidizaz_library_parts
  zidizaz_interface zidizaz_threads zidizaz_engine zidizaz_planar zidizaz_low_band zidizaz_deblock zidizaz_common)
set(zidizaz_library_objects)
foreach(part ${zidizaz_library_parts})
  set_target_properties(${part} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
  )
  list(APPEND zidizaz_library_objects $<TARGET_OBJECTS:${part}>)
endforeach()
add_library(zidizaz_library_static STATIC ${zidizaz_library_objects})
add_library(zidizaz_library_shared SHARED ${zidizaz_library_objects})
foreach(library zidizaz_library_static zidizaz_library_shared)
  target_include_directories(${library} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  )
  target_link_libraries(${library} PRIVATE Threads::Threads)
  set_target_properties(${library} PROPERTIES OUTPUT_NAME zidizaz LINKER_LANGUAGE CXX)
endforeach()
# A static user links the threads library itself, and imports no DLL symbols.
target_link_libraries(zidizaz_library_static INTERFACE $<INSTALL_INTERFACE:Threads::Threads>)
target_compile_definitions(zidizaz_library_static INTERFACE ZIDIZAZ_STATIC)
set_target_properties(zidizaz_library_static PROPERTIES EXPORT_NAME zidizaz_static)
set_target_properties(zidizaz_library_shared PROPERTIES
  EXPORT_NAME zidizaz
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
)
target_link_options(zidizaz_library_shared PRIVATE -Wl,--no-undefined
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/zidizaz.map)
set_target_properties(zidizaz_library_shared PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/zidizaz.map)
add_library(zidizaz::zidizaz ALIAS zidizaz_library_shared)
add_library(zidizaz::zidizaz_static ALIAS zidizaz_library_static)

install(TARGETS zidizaz_library_static zidizaz_library_shared EXPORT zidizazTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
)
install(FILES include/zidizaz/zidizaz.h include/zidizaz/zidizaz.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zidizaz)

set(zidizaz_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zidizaz)
install(EXPORT zidizazTargets NAMESPACE zidizaz:: DESTINATION ${zidizaz_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zidizazConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zidizazConfig.cmake INSTALL_DESTINATION ${zidizaz_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zidizazConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zidizazConfig.cmake ${PROJECT_BINARY_DIR}/zidizazConfigVersion.cmake
  DESTINATION ${zidizaz_cmake_dir})

# The pkg-config file names the folders by the prefix installed into, so
# that pkg-config shows plain paths (-I/usr/include). That prefix is known
# only when installing (`cmake --install --prefix` may name another than the
# one configured, and DESTDIR puts the tree elsewhere still), so the
# installed file is written then; the one in the build tree is for the
# configured prefix. A folder given as an absolute path stays one.
foreach(folder LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${folder}}")
    set(zidizaz_pc_${folder} "${CMAKE_INSTALL_${folder}}")
  else()
    set(zidizaz_pc_${folder} "\${prefix}/${CMAKE_INSTALL_${folder}}")
  endif()
endforeach()
set(zidizaz_pc_prefix "${CMAKE_INSTALL_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zidizaz.pc.in ${PROJECT_BINARY_DIR}/zidizaz.pc @ONLY)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(zidizaz_pc_folder "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(zidizaz_pc_folder "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
install(CODE "
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  set(zidizaz_pc_LIBDIR [[${zidizaz_pc_LIBDIR}]])
  set(zidizaz_pc_INCLUDEDIR [[${zidizaz_pc_INCLUDEDIR}]])
  set(zidizaz_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(zidizaz_pc_file \"\$ENV{DESTDIR}${zidizaz_pc_folder}/zidizaz.pc\")
  message(STATUS \"Installing: \${zidizaz_pc_file}\")
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/zidizaz.pc.in]] \"\${zidizaz_pc_file}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${zidizaz_pc_file}\")
")
