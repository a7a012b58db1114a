# Whether the test suite is built. RURAZIZ_TESTS is AUTO (build it when
# GoogleTest is found, otherwise say so and build the rest), ON (GoogleTest
# is required: the test workflow asks for this) or OFF.
set(RURAZIZ_TESTS AUTO CACHE STRING "Build the test suite: AUTO, ON or OFF")
set_property(CACHE RURAZIZ_TESTS PROPERTY STRINGS AUTO ON OFF)
# GoogleTest's sources, which a cross build compiles with the target's
# compiler, since the build machine's libraries are for the wrong machine.
set(RURAZIZ_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")

set(RURAZIZ_BUILD_TESTS OFF)
if(RURAZIZ_TESTS STREQUAL "OFF")
  return()
elseif(CMAKE_CROSSCOMPILING)
  if(NOT EXISTS ${RURAZIZ_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "cross builds need GoogleTest's sources in ${RURAZIZ_GOOGLETEST_SOURCE} (Debian: googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${RURAZIZ_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Not our code: built without our warnings-as-errors. Its own CMake
  # names the targets GTest::gtest and GTest::gtest_main, as the package does.
  foreach(target gtest gtest_main)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "")
  endforeach()
else()
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    if(RURAZIZ_TESTS STREQUAL "AUTO")
      ruraziz_skip("the test suite" "GoogleTest not found: libgtest-dev")
      return()
    endif()
    message(FATAL_ERROR "The test suite needs GoogleTest, which was not found. "
                        "On Debian: apt-get install libgtest-dev. "
                        "Without it, cmake --workflow --preset default (or -DRURAZIZ_TESTS=AUTO) "
                        "builds the module and the tool.")
  endif()
endif()
set(RURAZIZ_BUILD_TESTS ON)
include(GoogleTest)

# A GoogleTest program of the suite (SOURCES, with gtest_main), its tests
# found by running it and named PREFIX.Suite.Case when PREFIX is given.
# Each is listed in the build's test_programs.txt, which memcheck runs.
function(ruraziz_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "SOURCES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
    # qemu-user runs each test program, but a program it runs cannot start
    # itself again (an Arm file on an x86-64 kernel), as the "threadsafe"
    # death-test style does; such tests fork only.
    target_compile_definitions(${name} PRIVATE RURAZIZ_NO_SELF_EXEC=1)
  endif()
  if(arg_PREFIX)
    gtest_discover_tests(${name} TEST_PREFIX ${arg_PREFIX}. DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
  set_property(GLOBAL APPEND PROPERTY RURAZIZ_TEST_PROGRAMS $<TARGET_FILE:${name}>)
endfunction()

function(ruraziz_write_test_programs)
  get_property(programs GLOBAL PROPERTY RURAZIZ_TEST_PROGRAMS)
  list(JOIN programs "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_programs.txt CONTENT "${text}\n")
endfunction()
