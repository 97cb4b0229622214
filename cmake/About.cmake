# Who makes the suite and under which licence, in one place each: where to
# report bugs (below: the bug line of --help, the manual pages' BUGS, and
# the package's maintainer and Debian changelog) and the copyright line of
# LICENSE (--version and the package's copyright file).

# The one setting of whoever supplies a build: the e-mail address to which
# its users report bugs. Left empty, nothing names an address, and --help,
# the manual pages and the package tell users to report bugs to whoever
# supplied the build.
set(DROPSUITE_BUG_ADDRESS "" CACHE STRING
    "Where users of this build report bugs (an e-mail address); empty: to whoever supplied the build")
if(DROPSUITE_BUG_ADDRESS AND
   NOT DROPSUITE_BUG_ADDRESS MATCHES "^[^<>@ ]+@[^<>@ ]+$")
  message(FATAL_ERROR
          "DROPSUITE_BUG_ADDRESS must be an e-mail address: ${DROPSUITE_BUG_ADDRESS}")
endif()
if(DROPSUITE_BUG_ADDRESS)
  set(DROPSUITE_BUG_LINE "Report bugs to: <${DROPSUITE_BUG_ADDRESS}>")
  set(DROPSUITE_MAINTAINER "The dropsuite developers <${DROPSUITE_BUG_ADDRESS}>")
else()
  set(DROPSUITE_BUG_LINE "Report bugs to whoever supplied this build of dropsuite.")
  set(DROPSUITE_MAINTAINER "whoever supplied this build of dropsuite")
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE dropsuite_copyright
     REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
if(NOT dropsuite_copyright MATCHES "^Copyright \\(c\\) (.+)$")
  message(FATAL_ERROR "LICENSE has no line Copyright (c) YEAR HOLDER")
endif()
# "2026 The dropsuite developers"
set(DROPSUITE_COPYRIGHT ${CMAKE_MATCH_1})
