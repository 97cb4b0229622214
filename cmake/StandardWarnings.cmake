# The project's warnings, on an INTERFACE target that each of its own targets
# links: dropsuite_warnings. Code from elsewhere (GoogleTest) is not touched.
#
#   DROPSUITE_WERROR=ON   warnings are errors, but for GCC 12's known false
#                         positives below.

add_library(dropsuite_warnings INTERFACE)
target_compile_options(dropsuite_warnings INTERFACE -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
   CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports std::string concatenations as overlapping copies at -O3
  # (a known false positive), so a Release build would print warnings about the
  # library's own code.
  target_compile_options(dropsuite_warnings INTERFACE -Wno-restrict)
endif()
if(DROPSUITE_WERROR)
  target_compile_options(dropsuite_warnings INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # With the sanitizers GCC reports std::regex state as uninitialised: a
    # known false positive.
    target_compile_options(dropsuite_warnings INTERFACE
                           -Wno-error=restrict -Wno-error=maybe-uninitialized)
  endif()
endif()
