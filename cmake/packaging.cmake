# The Debian packages, one per thing a user installs separately, named as
# Debian names them:
#   ruraziz                the module, the host runtime's shared library, the
#                          tool with its manual page and sample, the SQLite
#                          extension (every install() without a component)
#   ruraziz-dev            headers, the static runtime and the shared one's
#                          link, the pkg-config and CMake files (component dev)
#   postgresql-NN-ruraziz  the PostgreSQL extension for server NN (component
#                          postgresql; only when the extension is built)
# `cd build && cpack -G DEB` makes them; .ci/check_package.sh checks what each
# holds and runs lintian on it.
#
# What lintian still says, and why it stays (none is an error):
# - package-name-doesnt-match-sonames: Debian would put the runtime's
#   libruraziz_runtime.so.1 in a libruraziz-runtime1 package of its own; it
#   stays in ruraziz, with the module it loads, so that one package is all a
#   user installs.
# - maintscript-calls-ldconfig: CPack writes postinst and postrm scripts
#   that run ldconfig for a library in /usr/lib; the package's ldconfig
#   trigger, which Debian asks for, does the same job, once.
# - pkg-config-unavailable-for-cross-compilation: the .pc files are in
#   /usr/lib/pkgconfig, where the build's own pkg-config finds them; a cross
#   pkg-config reads only the multiarch directory, which a package built
#   with prefix /usr/local at configure time does not use.

set(RURAZIZ_DOC_FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/debian/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

get_cmake_property(RURAZIZ_COMPONENTS COMPONENTS)
set(RURAZIZ_PACKAGE_ruraziz ruraziz)
set(RURAZIZ_PACKAGE_dev ruraziz-dev)
if(postgresql IN_LIST RURAZIZ_COMPONENTS)
  execute_process(COMMAND ${RURAZIZ_PG_CONFIG} --version OUTPUT_VARIABLE pg_version
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "[0-9]+" pg_major "${pg_version}")
  set(RURAZIZ_PACKAGE_postgresql postgresql-${pg_major}-ruraziz)
endif()
foreach(component ruraziz dev postgresql)
  if(component IN_LIST RURAZIZ_COMPONENTS)
    install(FILES ${RURAZIZ_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${RURAZIZ_PACKAGE_${component}}
            COMPONENT ${component})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ruraziz dev)
set(CPACK_PACKAGE_NAME ruraziz)
set(CPACK_PACKAGE_VENDOR "the ruraziz developers")
set(CPACK_PACKAGE_CONTACT "the ruraziz developers <dev@ruraziz.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the ruraziz developers <dev@ruraziz.invalid>")
if(RURAZIZ_ENTRY_ABI STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# A release: the files stripped (no debug package), dependencies as
# dpkg-shlibdeps finds them (the tool needs the C++ runtime, the module none).
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The extensions link the runtime's shared library, which is in the main
# package: dpkg-shlibdeps finds it in the build tree (the dependency on the
# main package is stated below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${RURAZIZ_PACKAGE_PREFIX})
set(same_version "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RURAZIZ_PACKAGE_NAME ruraziz)
set(CPACK_DEBIAN_RURAZIZ_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_RURAZIZ_PACKAGE_SUGGESTS "sqlite3")
# The runtime's shared library: a shlibs file for packages linking it, and
# ldconfig run by trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RURAZIZ_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RURAZIZ_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RURAZIZ_DESCRIPTION "WHERE processing: LIKE, sounds-like, clause listing, tree dump
A small loadable module for the WHERE processing of a host system: the LIKE
operator, the sounds-like (SOUNDEX) operator, listing a WHERE clause as
messages and printing a parsed expression as a sideways diagram. The package
holds the module, its host runtime library, the command-line host
ruraziz-host (CSV filtering with a WHERE expression) and the SQLite
extension that adds ruraziz_like() and sounds_like().")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ruraziz-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "ruraziz ${same_version}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "WHERE processing module: development files
Headers of the ruraziz module and of its host runtime, the runtime as a
static library and the link to the shared one, and the pkg-config and CMake
files that find them, for programs that embed the module.")

if(RURAZIZ_PACKAGE_postgresql)
  list(APPEND CPACK_COMPONENTS_ALL postgresql)
  set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_NAME ${RURAZIZ_PACKAGE_postgresql})
  set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_DEPENDS "ruraziz ${same_version}, postgresql-${pg_major}")
  set(CPACK_DEBIAN_POSTGRESQL_DESCRIPTION "WHERE processing module: PostgreSQL ${pg_major} extension
The ruraziz extension for PostgreSQL ${pg_major}: CREATE EXTENSION ruraziz adds
ruraziz_like() and the sounds-like operator =*, answered by the ruraziz
module.")
endif()
include(CPack)
