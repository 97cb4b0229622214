# Installation of everything but the two programs (the root installs those),
# and the Debian package built by CPack.
#
#   cmake --install build [--prefix /usr/local]      # or DESTDIR=... for a staged install
#   cpack --config build/CPackConfig.cmake -G DEB      # dropsuite_<version>_<arch>.deb
#
# Layout below the prefix (GNUInstallDirs):
#   bin/tolvane, bin/kestrum
#   share/man/man1/tolvane.1, kestrum.1, share/man/man5/dropsuite.cfg.5
#   share/doc/dropsuite/SYSOP.md
#   share/doc/dropsuite/examples/wiring/...    node batch lines, cron, systemd, configuration
#   share/doc/dropsuite/examples/demo-bbs/...  the demo BBS tree

set(dropsuite_doc_dir ${CMAKE_INSTALL_DOCDIR})  # share/doc/dropsuite

# The manual pages carry the project version in their .TH line: the copies
# installed get it from project(), whatever the source pages say.
function(dropsuite_man_page page section)
  set(source ${PROJECT_SOURCE_DIR}/doc/man/${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "\"dropsuite [^\"]*\"" "\"dropsuite ${PROJECT_VERSION}\""
         text "${text}")
  set(output ${PROJECT_BINARY_DIR}/man/${page})
  if(EXISTS ${output})
    file(READ ${output} old_text)
  endif()
  if(NOT EXISTS ${output} OR NOT old_text STREQUAL text)
    file(WRITE ${output} "${text}")
  endif()
  install(FILES ${output}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
dropsuite_man_page(tolvane.1 1)
dropsuite_man_page(kestrum.1 1)
dropsuite_man_page(dropsuite.cfg.5 5)
install(FILES ${PROJECT_SOURCE_DIR}/doc/SYSOP.md DESTINATION ${dropsuite_doc_dir})

# The examples are data: their CR LF line ends and DOS names are kept as they are.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/wiring/
        DESTINATION ${dropsuite_doc_dir}/examples/wiring
        PATTERN ".gitattributes" EXCLUDE)
if(EXISTS ${PROJECT_SOURCE_DIR}/examples/demo-bbs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo-bbs/
          DESTINATION ${dropsuite_doc_dir}/examples/demo-bbs
          PATTERN ".gitattributes" EXCLUDE)
endif()

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dropsuite)
set(CPACK_PACKAGE_VENDOR "dropsuite")
set(CPACK_PACKAGE_CONTACT "dropsuite maintainers <dropsuite@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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
