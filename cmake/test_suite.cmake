# Whether the test suite is built. RURAZIZ_TESTS is AUTO (build it when
# GoogleTest is found, otherwise say so and build the rest), ON (GoogleTest
# is required: the test workflow asks for this) or OFF.
set(RURAZIZ_TESTS AUTO CACHE STRING "Build the test suite: AUTO, ON or OFF")
set_property(CACHE RURAZIZ_TESTS PROPERTY STRINGS AUTO ON OFF)

set(RURAZIZ_BUILD_TESTS OFF)
if(NOT RURAZIZ_TESTS STREQUAL "OFF")
  # A cross build brings GoogleTest along for its target itself.
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest QUIET)
  endif()
  if(GTest_FOUND OR CMAKE_CROSSCOMPILING)
    set(RURAZIZ_BUILD_TESTS ON)
  elseif(RURAZIZ_TESTS STREQUAL "AUTO")
    ruraziz_skip("the test suite" "GoogleTest not found: libgtest-dev")
  else()
    message(FATAL_ERROR "The test suite needs GoogleTest, which was not found. "
                        "On Debian: apt-get install libgtest-dev. "
                        "Without it, cmake --workflow --preset default (or -DRURAZIZ_TESTS=AUTO) "
                        "builds the module and the tool.")
  endif()
endif()
