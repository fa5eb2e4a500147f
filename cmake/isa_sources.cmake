# SPDX-License-Identifier: BSD-2-Clause
# The fast twins of a pass, by instruction-set level: each file named for
# its level is built with that level's flags, and only where the target
# processor can have it (SSE2 and AVX2 on every x86, AVX-512 on 64-bit x86
# only, never in the 32-bit plug-in).
#   zidizaz_isa_sources(TARGET [SSE2 file...] [AVX2 file...] [AVX512 file...] [DEFINE])
# DEFINE: the target is told which levels it has (ZIDIZAZ_X86_KERNELS,
# ZIDIZAZ_AVX512_KERNELS), for the code that picks among them.
function(zidizaz_isa_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 isa "DEFINE" "" "SSE2;AVX2;AVX512")
  if(ZIDIZAZ_X86)
    target_sources(${target} PRIVATE ${isa_SSE2} ${isa_AVX2})
    if(isa_AVX2)
      set_source_files_properties(${isa_AVX2} PROPERTIES COMPILE_OPTIONS "${ZIDIZAZ_AVX2_FLAGS}")
    endif()
    if(isa_DEFINE)
      target_compile_definitions(${target} PRIVATE ZIDIZAZ_X86_KERNELS=1)
    endif()
  endif()
  if(ZIDIZAZ_X86_64)
    if(isa_AVX512)
      target_sources(${target} PRIVATE ${isa_AVX512})
      set_source_files_properties(${isa_AVX512} PROPERTIES COMPILE_OPTIONS "${ZIDIZAZ_AVX512_FLAGS}")
    endif()
    if(isa_DEFINE)
      target_compile_definitions(${target} PRIVATE ZIDIZAZ_AVX512_KERNELS=1)
    endif()
  endif()
endfunction()
