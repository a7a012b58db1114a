# Thread-local variables reached through TLS descriptors where the toolchain
# has them (GCC on x86-64 Linux; AArch64 uses them already). Code in a
# shared object that an engine dlopens otherwise pays a __tls_get_addr call
# per access. With descriptors, the dynamic loader places the variables in
# the static TLS block when it has room (then an access is two
# instructions) and falls back to the general path when it has none, so a
# late dlopen never fails the way initial-exec code can.
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)
function(ruraziz_use_tls_descriptors target)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    return()
  endif()
  check_c_compiler_flag(-mtls-dialect=gnu2 RURAZIZ_C_TLS_DESCRIPTORS)
  check_cxx_compiler_flag(-mtls-dialect=gnu2 RURAZIZ_CXX_TLS_DESCRIPTORS)
  target_compile_options(${target} PRIVATE
    $<$<AND:$<COMPILE_LANGUAGE:C>,$<BOOL:${RURAZIZ_C_TLS_DESCRIPTORS}>>:-mtls-dialect=gnu2>
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${RURAZIZ_CXX_TLS_DESCRIPTORS}>>:-mtls-dialect=gnu2>)
endfunction()
