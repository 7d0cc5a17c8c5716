# Installation and packaging. On Linux: the program, its manual page, its
# README, the licence as a Debian copyright file and the changelog, under the
# usual prefix layout, and a Debian package of the same files with
# `cpack -G DEB`. On Windows: gleantxt.exe, README.md and LICENSE side by
# side (and libarchive's licence where it is linked in), and a ZIP archive of
# them with `cpack -G ZIP`.

include(GNUInstallDirs)

set(gleantxt_maintainer "gleantxt developers <gleantxt@example.org>")

if(WIN32)
  install(TARGETS gleantxt RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  # libarchive is linked into the .exe, and its licence asks that a program
  # built with it carry its notice: .ci/mingw-libarchive.sh keeps it beside
  # the headers.
  set(gleantxt_libarchive_notice ${LibArchive_INCLUDE_DIR}/../COPYING)
  if(GLEANTXT_ARCHIVES_LINKED AND EXISTS ${gleantxt_libarchive_notice})
    install(FILES ${gleantxt_libarchive_notice} DESTINATION . RENAME LICENSE.libarchive)
  endif()
else()
  install(TARGETS gleantxt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The page in the tree leaves .Os empty so that it renders as it stands;
  # the installed copy names the version it documents.
  set(gleantxt_man_source ${PROJECT_SOURCE_DIR}/man/gleantxt.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gleantxt_man_source})
  file(READ ${gleantxt_man_source} gleantxt_man_text)
  string(REPLACE "\n.Os\n" "\n.Os gleantxt ${PROJECT_VERSION}\n" gleantxt_man_text "${gleantxt_man_text}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/man/gleantxt.1 CONTENT "${gleantxt_man_text}" @ONLY)

  # The licence as Debian's machine-readable copyright file: the text of
  # LICENSE after its copyright line, each line indented, blank lines as ".".
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE gleantxt_licence)
  if(NOT gleantxt_licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "LICENSE has no copyright line followed by the licence text")
  endif()
  set(gleantxt_holder "${CMAKE_MATCH_1}")
  set(gleantxt_licence "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "\n\n" "\n.\n" gleantxt_licence "${gleantxt_licence}")
  string(REGEX REPLACE "\n" "\n " gleantxt_licence "${gleantxt_licence}")

  # The libraries linked into the program statically travel inside it, and
  # their licences ask that a program built with them carry their notices:
  # each one's Debian copyright file, from the package that holds the
  # library, as a licence paragraph named after the library's source.
  set(gleantxt_linked_names "")
  set(gleantxt_linked_notices "")
  if(GLEANTXT_ARCHIVES_STATIC)
    foreach(library IN LISTS gleantxt_archive_static)
      file(REAL_PATH ${library} gleantxt_library_file)
      execute_process(COMMAND dpkg-query -S ${gleantxt_library_file}
                      OUTPUT_VARIABLE gleantxt_owner RESULT_VARIABLE gleantxt_owner_status ERROR_QUIET)
      if(gleantxt_owner_status EQUAL 0 AND gleantxt_owner MATCHES "^([^:, ]+)")
        set(gleantxt_package ${CMAKE_MATCH_1})
        execute_process(COMMAND dpkg-query -W "-f=\${source:Package} \${source:Version}" ${gleantxt_package}
                        OUTPUT_VARIABLE gleantxt_source ERROR_QUIET)
      else()
        set(gleantxt_package "")
      endif()
      set(gleantxt_notice_file /usr/share/doc/${gleantxt_package}/copyright)
      if(NOT gleantxt_package OR NOT gleantxt_source MATCHES "^([^ ]+) ([^ ]+)$" OR NOT EXISTS ${gleantxt_notice_file})
        # Off Debian the program builds as before; only its package would
        # lack the notice.
        message(WARNING "${library} is linked into gleantxt, but no Debian package says whose it is: the "
                        "copyright file of a package made from this build lacks its notice")
        continue()
      endif()
      set(gleantxt_source_name ${CMAKE_MATCH_1})
      set(gleantxt_source_version ${CMAKE_MATCH_2})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gleantxt_notice_file})
      file(READ ${gleantxt_notice_file} gleantxt_notice)
      string(REGEX REPLACE "\n+$" "" gleantxt_notice "${gleantxt_notice}")
      string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" gleantxt_notice "${gleantxt_notice}")
      string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" gleantxt_notice "${gleantxt_notice}")
      string(REGEX REPLACE "\n" "\n " gleantxt_notice "${gleantxt_notice}")
      list(APPEND gleantxt_linked_names ${gleantxt_source_name})
      string(APPEND gleantxt_linked_notices "
License: ${gleantxt_source_name}
 ${gleantxt_source_name} ${gleantxt_source_version}, linked into /usr/bin/gleantxt, as
 Debian's ${gleantxt_package} gives it, with this copyright file:
 .
 ${gleantxt_notice}
")
    endforeach()
  endif()
  set(gleantxt_linked_comment "")
  if(gleantxt_linked_names)
    list(JOIN gleantxt_linked_names ", " gleantxt_linked_list)
    set(gleantxt_linked_comment "Comment: /usr/bin/gleantxt holds these libraries, linked in statically:
 ${gleantxt_linked_list}.
 The notice of each is the licence paragraph of its name below.
")
  endif()
  # Substituted once, so that an @ in a notice stays as it is.
  set(gleantxt_copyright_text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: gleantxt
Upstream-Contact: ${gleantxt_maintainer}
${gleantxt_linked_comment}
Files: *
Copyright: ${gleantxt_holder}
License: Expat
 ${gleantxt_licence}
${gleantxt_linked_notices}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/doc/copyright CONTENT "@gleantxt_copyright_text@" @ONLY)

  # Compressed as Debian wants them, at build time so that a change to
  # CHANGELOG.md or the page is picked up by the next build.
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/gleantxt.1.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_BINARY_DIR}/man/gleantxt.1
            -DOUTPUT=${PROJECT_BINARY_DIR}/man/gleantxt.1.gz -P ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
    DEPENDS ${PROJECT_BINARY_DIR}/man/gleantxt.1 ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
    VERBATIM)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md
            -DOUTPUT=${PROJECT_BINARY_DIR}/doc/changelog -DPACKAGE=gleantxt
            -DMAINTAINER=${gleantxt_maintainer} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_BINARY_DIR}/doc/changelog
            -DOUTPUT=${PROJECT_BINARY_DIR}/doc/changelog.gz -P ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
            ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
    VERBATIM)
  add_custom_target(gleantxt_docs ALL
    DEPENDS ${PROJECT_BINARY_DIR}/man/gleantxt.1.gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)

  install(FILES ${PROJECT_BINARY_DIR}/man/gleantxt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # lintian takes a position-independent program for a shared library, and
  # one linked statically has no shared library to name, by design.
  if(GLEANTXT_STATIC_PIE_RUNS)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME gleantxt)
  endif()
  # Shell completion. bash-completion looks in share/bash-completion under
  # every prefix of XDG_DATA_DIRS; zsh's own fpath holds
  # share/zsh/site-functions under /usr/local, and Debian's zsh
  # share/zsh/vendor-completions under /usr, so the folder follows the prefix
  # the install is made to (the package's is /usr).
  install(FILES ${PROJECT_SOURCE_DIR}/completion/gleantxt.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME gleantxt)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(gleantxt_zsh_folder vendor-completions)
    else()
      set(gleantxt_zsh_folder site-functions)
    endif()
    file(INSTALL \"${PROJECT_SOURCE_DIR}/completion/_gleantxt\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${gleantxt_zsh_folder}\"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  ")
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/doc/copyright
                ${PROJECT_BINARY_DIR}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME gleantxt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "gleantxt developers")
set(CPACK_PACKAGE_CONTACT "${gleantxt_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Psion OPL32 program source files to plain text")
set(CPACK_PACKAGE_DESCRIPTION
    "gleantxt reads a program written on a Psion Series 5 (or another EPOC32
machine) in OPL, as the Program editor saves it in its own binary form, and
writes the program's text as a plain text file, one line per line of the
program, so that it can be read, searched, compared or kept under version
control on today's computers.
.
It began as a DOS tool and keeps its behaviour where today's hosts allow:
its command line, DOS devices, its messages and lines ended by CR LF, so
that batch files written for the DOS tool keep working. The option --utf8
writes the text for today's editors instead: UTF-8, converted from the
Psion's Windows-1252, with LF line ends.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps (from dpkg-dev) works out the libraries the binary needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # CPack would call a MinGW build win32 whatever its width.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
