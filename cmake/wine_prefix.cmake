# Test discovery runs each test program under Wine as soon as it is linked.
# The build's Wine prefix takes half a minute to make the first time, so it
# is made here, once, at configure time, not inside the time discovery
# allows one program.
if(NOT EXISTS ${CMAKE_BINARY_DIR}/wine-prefix/system.reg)
  message(STATUS "Making the Wine prefix the tests run in")
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                  RESULT_VARIABLE wine_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT wine_result EQUAL 0)
    message(FATAL_ERROR "Wine cannot run here (wineboot: ${wine_result}); the tests need wine64")
  endif()
endif()
