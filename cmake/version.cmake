# The package's version is the one the public header declares
# (RZH_VERSION_MAJOR, _MINOR, _PATCH in include/ruraziz/host.h), so the
# header, the project, the packages and the runtime's soname cannot differ.
# Read before project(), which takes it.
function(ruraziz_header_version out)
  set(header ${CMAKE_CURRENT_LIST_DIR}/include/ruraziz/host.h)
  set(parts)
  foreach(part MAJOR MINOR PATCH)
    file(STRINGS ${header} line REGEX "^#define RZH_VERSION_${part} +[0-9]+$")
    list(LENGTH line found)
    if(NOT found EQUAL 1)
      message(FATAL_ERROR "${header} should define RZH_VERSION_${part} once, as a number")
    endif()
    string(REGEX REPLACE "^#define RZH_VERSION_${part} +" "" number "${line}")
    list(APPEND parts ${number})
  endforeach()
  list(JOIN parts . version)
  set(${out} ${version} PARENT_SCOPE)
endfunction()
