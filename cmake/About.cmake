# Who makes the suite and under which licence, in one place each: the
# maintainer below (the package's Maintainer field, the bug address of
# --help and of the Debian changelog) and the copyright line of LICENSE
# (--version and the package's copyright file).

set(DROPSUITE_MAINTAINER
    "The dropsuite developers <maintainers@users.noreply.c-seed-e161ea9b.example>"
    CACHE STRING "The maintainer, as Name <address>")
if(NOT DROPSUITE_MAINTAINER MATCHES "^[^<>]+ <([^<>@ ]+@[^<>@ ]+)>$")
  message(FATAL_ERROR
          "DROPSUITE_MAINTAINER must read Name <address>: ${DROPSUITE_MAINTAINER}")
endif()
set(DROPSUITE_BUG_ADDRESS ${CMAKE_MATCH_1})

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE dropsuite_copyright
     REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
if(NOT dropsuite_copyright MATCHES "^Copyright \\(c\\) (.+)$")
  message(FATAL_ERROR "LICENSE has no line Copyright (c) YEAR HOLDER")
endif()
# "2026 The dropsuite developers"
set(DROPSUITE_COPYRIGHT ${CMAKE_MATCH_1})
