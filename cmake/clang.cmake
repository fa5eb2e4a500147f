# SPDX-License-Identifier: BSD-2-Clause
# Builds with clang (the release preset's toolchain). The fast kernels come
# out faster from clang++ than from g++ (about 1.15x on the output pass with
# AVX2, 1.4x with SSE2) with the same bits: both compilers round every double
# operation on its own under -ffp-contract=off. g++ builds stay supported
# (the sanitize preset uses it).
#   cmake -S . -B build --toolchain cmake/clang.cmake     (or: cmake --preset release)
find_program(ZIDIZAZ_CLANG_CXX NAMES clang++ REQUIRED)
find_program(ZIDIZAZ_CLANG_C NAMES clang REQUIRED)
set(CMAKE_CXX_COMPILER ${ZIDIZAZ_CLANG_CXX})
set(CMAKE_C_COMPILER ${ZIDIZAZ_CLANG_C})
