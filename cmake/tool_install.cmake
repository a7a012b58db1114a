# Where ruraziz-host finds the module and the sample once installed, as
# paths relative to its own directory (so the prefix can move), and the
# build tree's copy of the sample beside the program.
set(RURAZIZ_DATA_DIR ${CMAKE_INSTALL_DATADIR}/ruraziz)
foreach(dir MODULE DATA)
  cmake_path(ABSOLUTE_PATH RURAZIZ_${dir}_DIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE full)
  file(RELATIVE_PATH RURAZIZ_BIN_TO_${dir} ${CMAKE_INSTALL_FULL_BINDIR} ${full})
endforeach()
set_property(SOURCE tools/install_layout.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  RURAZIZ_BIN_TO_MODULE="${RURAZIZ_BIN_TO_MODULE}" RURAZIZ_BIN_TO_DATA="${RURAZIZ_BIN_TO_DATA}")
configure_file(tools/sample/people.csv ${CMAKE_BINARY_DIR}/sample/people.csv COPYONLY)

install(TARGETS ruraziz-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tools/sample/people.csv DESTINATION ${RURAZIZ_DATA_DIR})
install(FILES docs/ruraziz-host.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
