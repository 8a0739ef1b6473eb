# Installs the man page, the bash completion and the licence beside the program and
# packages them all as a Debian package.
#
# The man page is hand-written roff in docs/qorvit.1; Debian wants it gzip-compressed
# (-n keeps the package reproducible: no name, no time stamp). It is compressed when CMake
# configures, so that `cmake --install` works after any build, the program's alone
# included; an edit of the page makes the next build configure, and compress, again.
# `cpack -G DEB` (or the "release" package preset) builds the .deb; its Depends line is
# computed from the binary by dpkg-shlibdeps (Debian package dpkg-dev).

if(WIN32)
  return()
endif()

include(GNUInstallDirs)

find_program(QORVIT_GZIP gzip REQUIRED)
set(QORVIT_PACKAGE_CONTACT "Qorvit developers <packaging@qorvit.org>"
    CACHE STRING "Maintainer field of the Debian package")
# The first Debian revision of the upstream version: the package is not a native Debian
# one, so its changelog is changelog.Debian.gz.
set(QORVIT_DEBIAN_REVISION 1)

# Compresses a file as Debian wants it: gzip -9, no name, no time stamp.
function(qorvit_gzip source destination)
  execute_process(COMMAND ${QORVIT_GZIP} -9 -n -c ${source}
                  OUTPUT_FILE ${destination} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

set(QORVIT_MAN_PAGE ${PROJECT_BINARY_DIR}/docs/qorvit.1.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
qorvit_gzip(${PROJECT_SOURCE_DIR}/docs/qorvit.1 ${QORVIT_MAN_PAGE})
install(FILES ${QORVIT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/share/bash-completion/completions/qorvit
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Debian's place for the licence (in its machine-readable format) and the changelog.
set(QORVIT_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.Debian.in
               ${QORVIT_DEBIAN_DIR}/changelog.Debian @ONLY)
qorvit_gzip(${QORVIT_DEBIAN_DIR}/changelog.Debian ${QORVIT_DEBIAN_DIR}/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${QORVIT_DEBIAN_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qorvit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QORVIT_DEBIAN_REVISION})
set(CPACK_PACKAGE_CONTACT ${QORVIT_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search files for a byte string and patch them")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION
    "Qorvit walks the files that match a mask, optionally a whole directory
tree, counts the occurrences of a byte string in each and, given a new string,
writes a patched copy beside every file with hits or patches it in place. Its
strings have hexadecimal bytes, jokers, bytes copied through from the found
text and little-endian constants added with carry; the search can ignore case,
widen the strings to UTF-16 or be confined to one section of a PE executable.")
include(CPack)

if(QORVIT_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
