# Installs the man page beside the program and packages both as a Debian package.
#
# The man page is hand-written roff in docs/qorvit.1; Debian wants it gzip-compressed,
# so the build compresses it (-n keeps the package reproducible: no name, no time stamp).
# `cpack -G DEB` (or the "release" package preset) builds the .deb; its Depends line is
# computed from the binary by dpkg-shlibdeps (Debian package dpkg-dev).

if(WIN32)
  return()
endif()

include(GNUInstallDirs)

find_program(QORVIT_GZIP gzip REQUIRED)
set(QORVIT_MAN_SOURCE ${PROJECT_SOURCE_DIR}/docs/qorvit.1)
set(QORVIT_MAN_DIR ${PROJECT_BINARY_DIR}/docs)
set(QORVIT_MAN_PAGE ${QORVIT_MAN_DIR}/qorvit.1.gz)
add_custom_command(
  OUTPUT ${QORVIT_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QORVIT_MAN_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${QORVIT_MAN_SOURCE} ${QORVIT_MAN_DIR}/qorvit.1
  COMMAND ${QORVIT_GZIP} -9 -n -f ${QORVIT_MAN_DIR}/qorvit.1
  DEPENDS ${QORVIT_MAN_SOURCE}
  COMMENT "Compressing the man page"
  VERBATIM)
add_custom_target(qorvit_man_page ALL DEPENDS ${QORVIT_MAN_PAGE})
install(FILES ${QORVIT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(QORVIT_PACKAGE_CONTACT "Qorvit maintainers <maintainers@users.noreply.c-seed-6fb1af0e.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qorvit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QORVIT_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search files for a byte string and patch them")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
    "Qorvit walks the files that match a mask, optionally a whole directory tree,
counts the occurrences of a byte string in each and, given a new string, writes a
patched copy beside every file with hits or patches it in place. Its strings have
hexadecimal bytes, jokers, bytes copied through from the found text and little-endian
constants added with carry; the search can ignore case, widen the strings to UTF-16 or
be confined to one section of a PE executable.")
include(CPack)

if(QORVIT_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
