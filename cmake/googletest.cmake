# GoogleTest for the test suite. Natively the installed package serves; a
# cross build compiles Debian's sources (/usr/src/googletest) with the
# target's compiler, since the host's libraries are for the wrong machine.
# Included by each directory with tests; the first one finds or builds it.
if(TARGET GTest::gtest_main)
  include(GoogleTest)
  return()
endif()
set(RURAZIZ_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")

if(CMAKE_CROSSCOMPILING)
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
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT WIN32)
  # qemu-user runs each test program, but a program it runs cannot start
  # itself again (an Arm file on an x86-64 kernel), as the "threadsafe"
  # death-test style does; such tests fork only.
  add_compile_definitions(RURAZIZ_NO_SELF_EXEC=1)
endif()
