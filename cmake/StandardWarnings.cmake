# The project's warnings, on an INTERFACE target that each of its own targets
# links: dropsuite_warnings. Code from elsewhere (GoogleTest) is not touched.
#
#   DROPSUITE_WERROR=ON   warnings are errors, but for GCC 12's known false
#                         positives below.

add_library(dropsuite_warnings INTERFACE)
target_compile_options(dropsuite_warnings INTERFACE -Wall -Wextra)
if(DROPSUITE_WERROR)
  target_compile_options(dropsuite_warnings INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports std::string copies as overlapping at -O3 and, with the
    # sanitizers, std::regex state as uninitialised: known false positives.
    target_compile_options(dropsuite_warnings INTERFACE
                           -Wno-error=restrict -Wno-error=maybe-uninitialized)
  endif()
endif()
