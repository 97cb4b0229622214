# The hardening flags of Debian's own builds, for Release builds (the
# package is made from one): fortified C library calls, stack protector,
# position-independent executables, and relocations read-only from the start
# (full RELRO, BIND_NOW). Part of dropsuite_flags, which the libraries, the
# programs and the tests link.
add_library(dropsuite_hardening INTERFACE)
set(dropsuite_release "$<CONFIG:Release>")
target_compile_options(dropsuite_hardening INTERFACE
  "$<${dropsuite_release}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong;-fPIE>")
target_link_options(dropsuite_hardening INTERFACE
  "$<${dropsuite_release}:-pie;-Wl,-z,relro;-Wl,-z,now>")
