# The text conversion's portable path, which an x86-64 machine never picks
# by itself, under the same conversion tests as the path it does pick.
add_executable(text_portable_test host_text_test.cpp ${CMAKE_SOURCE_DIR}/runtime/text.cpp)
target_compile_definitions(text_portable_test PRIVATE RURAZIZ_PORTABLE_SIMD=1)
target_include_directories(text_portable_test PRIVATE
  ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR})
target_link_libraries(text_portable_test PRIVATE GTest::gtest_main)
gtest_discover_tests(text_portable_test TEST_PREFIX portable. DISCOVERY_TIMEOUT 60)
