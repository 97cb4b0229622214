# AddressSanitizer and UndefinedBehaviorSanitizer for the project's libraries,
# programs and tests, on an INTERFACE target: dropsuite_sanitizers. A target
# that must stay unsanitized (the fault injector, preloaded into programs)
# simply does not link it.
#
#   DROPSUITE_SANITIZE=ON   compile and link with the two sanitizers.

add_library(dropsuite_sanitizers INTERFACE)
if(DROPSUITE_SANITIZE)
  target_compile_options(dropsuite_sanitizers INTERFACE
                         -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(dropsuite_sanitizers INTERFACE
                      -fsanitize=address,undefined)
endif()
