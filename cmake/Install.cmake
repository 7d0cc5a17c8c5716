# Installation and packaging: the program, its manual page and its README,
# under the usual prefix layout, and a Debian package made of the same files
# with `cpack -G DEB`.

include(GNUInstallDirs)

install(TARGETS gleantxt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The page in the tree leaves .Os empty so that it renders as it stands; the
# installed copy names the version it documents.
set(gleantxt_man_source ${PROJECT_SOURCE_DIR}/man/gleantxt.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gleantxt_man_source})
file(READ ${gleantxt_man_source} gleantxt_man_text)
string(REPLACE "\n.Os\n" "\n.Os gleantxt ${PROJECT_VERSION}\n" gleantxt_man_text "${gleantxt_man_text}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/man/gleantxt.1 CONTENT "${gleantxt_man_text}" @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/gleantxt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A licence travels with the documentation once the project has one.
file(GLOB gleantxt_licence ${PROJECT_SOURCE_DIR}/LICENSE* ${PROJECT_SOURCE_DIR}/LICENCE* ${PROJECT_SOURCE_DIR}/COPYING*)
if(gleantxt_licence)
  install(FILES ${gleantxt_licence} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME gleantxt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "gleantxt developers")
set(CPACK_PACKAGE_CONTACT "gleantxt developers <gleantxt@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Psion OPL32 program source files to plain text")
set(CPACK_PACKAGE_DESCRIPTION
    "gleantxt reads one Psion OPL32 program source file, in the binary form
the Psion Series 5 Program editor saves, and writes the program text as a
plain text file: one line per paragraph of the program, each line ended
by CR LF. It began as a DOS tool and behaves like one, byte for byte: DOS
file names, DOS messages and exit status 0, so that batch files written
for the DOS tool keep working.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps (from dpkg-dev) works out the libraries the binary needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
