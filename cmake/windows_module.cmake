# The module as a Windows DLL: the library entry that only reports success,
# its own memory functions, and no C runtime, start files or import
# libraries, so loading it runs nothing of ours and it imports nothing.
# shell/ruraziz.def names the one export.
target_sources(ruraziz_objects PRIVATE shell/dll_entry.cpp shell/memory_functions.cpp)
set_source_files_properties(shell/memory_functions.cpp PROPERTIES
  COMPILE_OPTIONS "${RURAZIZ_MEMORY_FUNCTION_FLAGS}")
set_property(TARGET ruraziz APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/shell/ruraziz.def)
target_link_options(ruraziz PRIVATE
  -nostdlib -nostartfiles
  -Wl,--entry=ruraziz_dll_entry
  -Wl,--exclude-all-symbols
  -Wl,--no-undefined
  -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va
  $<$<CONFIG:Release>:-s>
  ${CMAKE_SOURCE_DIR}/shell/ruraziz.def)
# libgcc is a static archive here (stack probes for large frames); it adds no import.
target_link_libraries(ruraziz PRIVATE gcc)
