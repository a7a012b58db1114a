# The vector-unit scans, built once with this machine's vector path and
# once with the plain one, so both are tested on every machine.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(ruraziz_native_simd neon)
else()
  set(ruraziz_native_simd sse2)
endif()
foreach(variant native portable)
  add_executable(simd_${variant}_test simd_paths_test.cpp)
  target_include_directories(simd_${variant}_test PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
  target_link_libraries(simd_${variant}_test PRIVATE GTest::gtest_main)
  gtest_discover_tests(simd_${variant}_test TEST_PREFIX ${variant}. DISCOVERY_TIMEOUT 60)
endforeach()
target_compile_definitions(simd_native_test PRIVATE RURAZIZ_EXPECTED_SIMD_PATH="${ruraziz_native_simd}")
target_compile_definitions(simd_portable_test PRIVATE RURAZIZ_PORTABLE_SIMD=1
                           RURAZIZ_EXPECTED_SIMD_PATH="portable")
