# Parts left out of a build for want of an optional prerequisite are
# collected here and named together in one line at the end of the
# configure, with the Debian package that brings each one.
function(ruraziz_skip part reason)
  set_property(GLOBAL APPEND PROPERTY RURAZIZ_SKIPPED "${part} (${reason})")
endfunction()

function(ruraziz_report_skipped)
  get_property(skipped GLOBAL PROPERTY RURAZIZ_SKIPPED)
  if(skipped)
    list(JOIN skipped "; " text)
    message(STATUS "ruraziz: not built: ${text}")
  endif()
endfunction()
