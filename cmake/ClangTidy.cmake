# clang-tidy as part of the build, when DROPSUITE_CLANG_TIDY is ON: each of
# the project's own sources is checked by .clang-tidy as it compiles, and its
# findings are printed as warnings. Off by default.
#
#   cmake -S . -B build-tidy -G Ninja -DDROPSUITE_CLANG_TIDY=ON
#
# Sets dropsuite_clang_tidy for dropsuite_tidy(target) to put on a target.

set(dropsuite_clang_tidy "")
if(DROPSUITE_CLANG_TIDY)
  find_program(DROPSUITE_CLANG_TIDY_PROGRAM NAMES clang-tidy clang-tidy-14)
  if(NOT DROPSUITE_CLANG_TIDY_PROGRAM)
    message(FATAL_ERROR "DROPSUITE_CLANG_TIDY=ON, but clang-tidy is not "
                        "installed (apt-get install clang-tidy)")
  endif()
  set(dropsuite_clang_tidy ${DROPSUITE_CLANG_TIDY_PROGRAM}
      --config-file=${PROJECT_SOURCE_DIR}/.clang-tidy)
  message(STATUS "clang-tidy: ${DROPSUITE_CLANG_TIDY_PROGRAM}")
endif()

# Puts clang-tidy on `target` when the option is on.
function(dropsuite_tidy target)
  if(dropsuite_clang_tidy)
    set_target_properties(${target} PROPERTIES
                          CXX_CLANG_TIDY "${dropsuite_clang_tidy}")
  endif()
endfunction()
