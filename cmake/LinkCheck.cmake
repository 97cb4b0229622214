# A static library links whatever its objects need from any library on the
# program's link line, so a call from a room into a room above it would still
# link. dropsuite_link_check(name) links every object of the library `name`
# into a program of its own beside the libraries it links, and nothing else:
# a call the wrong way is then an undefined reference, and the build fails.
# The program is never run.
set(dropsuite_link_check_main ${CMAKE_CURRENT_LIST_DIR}/link_check_main.cc)
function(dropsuite_link_check name)
  add_executable(${name}_link_check ${dropsuite_link_check_main})
  target_link_libraries(${name}_link_check PRIVATE dropsuite_flags
                        -Wl,--whole-archive ${name} -Wl,--no-whole-archive)
endfunction()
