# SPDX-License-Identifier: BSD-2-Clause
# The numbers of the public header's vocabulary (ZIDIZAZ_STRENGTH_MIN,
# ZIDIZAZ_THRESHOLD_DEFAULT, ZIDIZAZ_MAX_THREADS ...) as CMake variables of
# the same names, so that the texts the build writes (the manual page, the
# plug-in's README.txt) give the ranges the code checks, from the one place
# they are written.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/zidizaz/zidizaz.h zidizaz_macro_lines
     REGEX "^#define ZIDIZAZ_[A-Z0-9_]+ +\\(?-?[0-9]+\\)?$")
foreach(zidizaz_macro_line IN LISTS zidizaz_macro_lines)
  string(REGEX REPLACE "^#define (ZIDIZAZ_[A-Z0-9_]+) +\\(?(-?[0-9]+)\\)?$" "\\1" zidizaz_macro_name "${zidizaz_macro_line}")
  string(REGEX REPLACE "^#define (ZIDIZAZ_[A-Z0-9_]+) +\\(?(-?[0-9]+)\\)?$" "\\2" zidizaz_macro_value "${zidizaz_macro_line}")
  set(${zidizaz_macro_name} ${zidizaz_macro_value})
endforeach()
foreach(zidizaz_macro_name ZIDIZAZ_STRENGTH_MIN ZIDIZAZ_STRENGTH_MAX ZIDIZAZ_THRESHOLD_MIN ZIDIZAZ_THRESHOLD_MAX
        ZIDIZAZ_MODE_MIN ZIDIZAZ_MODE_MAX ZIDIZAZ_MAX_THREADS)
  if(NOT DEFINED ${zidizaz_macro_name})
    message(FATAL_ERROR "${zidizaz_macro_name} was not found in include/zidizaz/zidizaz.h")
  endif()
endforeach()

# The copyright line of LICENSE, for the texts and resources that carry it.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE ZIDIZAZ_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
