# Tests of the host runtime through its C API, linked as a program links it.
# The shared runtime's export list is read with the ELF tools, so not on Windows.
add_executable(runtime_test runtime_test.cpp $<$<NOT:$<BOOL:${WIN32}>>:runtime_library_test.cpp>)
target_link_libraries(runtime_test PRIVATE ruraziz_runtime GTest::gtest_main)
target_compile_definitions(runtime_test PRIVATE
  RURAZIZ_MODULE_PATH="$<TARGET_FILE:ruraziz>"
  RURAZIZ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  RURAZIZ_RUNTIME_LIBRARY_PATH="$<TARGET_FILE:ruraziz_runtime_shared>")
add_dependencies(runtime_test ruraziz ruraziz_runtime_shared)
gtest_discover_tests(runtime_test DISCOVERY_TIMEOUT 60)

# Eight threads against one load; the tsan preset runs it under ThreadSanitizer.
add_executable(runtime_threads_test runtime_threads_test.cpp)
target_link_libraries(runtime_threads_test PRIVATE ruraziz_runtime GTest::gtest_main Threads::Threads)
target_compile_definitions(runtime_threads_test PRIVATE RURAZIZ_MODULE_PATH="$<TARGET_FILE:ruraziz>")
add_dependencies(runtime_threads_test ruraziz)
gtest_discover_tests(runtime_threads_test DISCOVERY_TIMEOUT 60)
