# The host-call entries are written once per calling convention, each file
# expanding include/ruraziz/host_services.def; pick the target's.
if(WIN32)
  set(RURAZIZ_ENTRY_ABI win64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(RURAZIZ_ENTRY_ABI x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(RURAZIZ_ENTRY_ABI aarch64)
else()
  message(FATAL_ERROR "no host-call entries for ${CMAKE_SYSTEM_PROCESSOR}: "
                      "ruraziz is written for x86-64 and AArch64")
endif()
set(RURAZIZ_HOST_ENTRIES shell/host_entries_${RURAZIZ_ENTRY_ABI}.S)

if(RURAZIZ_ENTRY_ABI STREQUAL "aarch64")
  # BTI landing pads and signed return addresses in every object, so the
  # linker gives the module the GNU property note (cross or native).
  add_compile_options(-mbranch-protection=standard)
endif()
