# Installation of everything but the two programs (the root installs those),
# and the Debian package built by CPack.
#
#   cmake --install build [--prefix /usr/local]      # or DESTDIR=... for a staged install
#   cpack --config build/CPackConfig.cmake -G DEB      # dropsuite_<version>-1_<arch>.deb
#
# Layout below the prefix (GNUInstallDirs):
#   bin/tolvane, bin/kestrum
#   share/man/man1/tolvane.1.gz, kestrum.1.gz, share/man/man5/dropsuite.cfg.5.gz
#     (gzip -9n; uncompressed where there is no gzip)
#   share/doc/dropsuite/copyright              LICENSE, machine-readable (DEP-5)
#   share/doc/dropsuite/changelog.Debian.gz
#   share/lintian/overrides/dropsuite          what lintian need not say of this package
#   share/doc/dropsuite/SYSOP.md               its links to the examples made relative to here
#   share/doc/dropsuite/examples/wiring/...    node batch lines, cron, systemd, configuration
#   share/doc/dropsuite/examples/demo-bbs/...  the demo BBS tree
#
# The package's maintainer is DROPSUITE_MAINTAINER (cmake/About.cmake): the
# address of DROPSUITE_BUG_ADDRESS, or without one, whoever supplied the
# build (a package that Debian's tools accept needs the address).

set(dropsuite_doc_dir ${CMAKE_INSTALL_DOCDIR})  # share/doc/dropsuite

# Writes `text` to `output` unless the file already holds it, so that what
# is built from it is not built again at each configure.
function(dropsuite_write_if_changed output text)
  if(EXISTS ${output})
    file(READ ${output} old_text)
    if(old_text STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${output} "${text}")
endfunction()

# Files installed compressed as Debian wants them: gzip -9n (no name, no time
# stamp, so the same bytes at each build), made at build time.
find_program(DROPSUITE_GZIP gzip)
set(dropsuite_compressed)
function(dropsuite_install_compressed file destination)
  if(DROPSUITE_GZIP)
    add_custom_command(OUTPUT ${file}.gz
                       COMMAND ${DROPSUITE_GZIP} -9nkf ${file}
                       DEPENDS ${file} VERBATIM)
    set(dropsuite_compressed ${dropsuite_compressed} ${file}.gz PARENT_SCOPE)
    install(FILES ${file}.gz DESTINATION ${destination})
  else()
    install(FILES ${file} DESTINATION ${destination})
  endif()
endfunction()

# The manual pages carry the project version in their .TH line: the copies
# installed get it from project(), whatever the source pages say.
function(dropsuite_man_page page section)
  set(source ${PROJECT_SOURCE_DIR}/doc/man/${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "\"dropsuite [^\"]*\"" "\"dropsuite ${PROJECT_VERSION}\""
         text "${text}")
  # The pages say to report bugs to whoever supplied the build; a build
  # given an address names it.
  if(DROPSUITE_BUG_ADDRESS)
    string(REPLACE "Report bugs to whoever supplied this build of dropsuite."
           "Report bugs to <${DROPSUITE_BUG_ADDRESS}>." text "${text}")
  endif()
  set(output ${PROJECT_BINARY_DIR}/man/${page})
  dropsuite_write_if_changed(${output} "${text}")
  dropsuite_install_compressed(${output} ${CMAKE_INSTALL_MANDIR}/man${section})
  set(dropsuite_compressed ${dropsuite_compressed} PARENT_SCOPE)
endfunction()
dropsuite_man_page(tolvane.1 1)
dropsuite_man_page(kestrum.1 1)
dropsuite_man_page(dropsuite.cfg.5 5)

# The sysop's guide links to the examples as ../examples/ from doc/ in the
# source tree; installed, the examples are beside it.
set(guide ${PROJECT_SOURCE_DIR}/doc/SYSOP.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guide})
file(READ ${guide} text)
string(REPLACE "](../examples/" "](examples/" text "${text}")
dropsuite_write_if_changed(${PROJECT_BINARY_DIR}/doc/SYSOP.md "${text}")
install(FILES ${PROJECT_BINARY_DIR}/doc/SYSOP.md DESTINATION ${dropsuite_doc_dir})

# The licence as Debian's machine-readable copyright file: LICENSE's
# copyright line and its text below it, each line indented, blank ones ".".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE text)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) [^\n]*\n\n*" "" text "${text}")
string(REGEX REPLACE "\n+$" "" text "${text}")
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " dropsuite_license_body " ${text}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
               ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${dropsuite_doc_dir})

# The Debian changelog, its version that of the package.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
dropsuite_install_compressed(${PROJECT_BINARY_DIR}/debian/changelog.Debian
                             ${dropsuite_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME dropsuite)
add_custom_target(compressed_docs ALL DEPENDS ${dropsuite_compressed})

# The examples are data: their CR LF line ends and DOS names are kept as they are.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/wiring/
        DESTINATION ${dropsuite_doc_dir}/examples/wiring
        PATTERN ".gitattributes" EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/fail2ban/
        DESTINATION ${dropsuite_doc_dir}/examples/fail2ban)
if(EXISTS ${PROJECT_SOURCE_DIR}/examples/demo-bbs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo-bbs/
          DESTINATION ${dropsuite_doc_dir}/examples/demo-bbs
          PATTERN ".gitattributes" EXCLUDE)
endif()

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dropsuite)
set(CPACK_PACKAGE_VENDOR "The dropsuite developers")
set(CPACK_PACKAGE_CONTACT "${DROPSUITE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DROPSUITE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision: the package's version is 1.0.0-1, as the changelog's.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "drop-carrier notifier and drop-data editor for TriBBS sysops")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tolvane runs after every call of a multi-node TriBBS BBS (typically under a
DOS emulator). When the caller dropped carrier it counts the drop in the drop
data file, appends drop screens to the caller's display files, notifies the
sysop and writes a log. kestrum is the sysop's full-screen editor of the drop
data file; kestrum CONFIG /LOCKOUT locks out users over the drop limit.
DOS paths are mapped onto host directories with DOS_DRIVE_A..Z.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
find_program(DROPSUITE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DROPSUITE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
