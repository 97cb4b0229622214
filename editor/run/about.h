// What kestrum says about itself in --help and --version.
#ifndef EDITOR_RUN_ABOUT_H_
#define EDITOR_RUN_ABOUT_H_

#include "shell/gnu_options.h"

namespace kestrum {

const shell::ProgramAbout& KestrumAbout();

}  // namespace kestrum

#endif  // EDITOR_RUN_ABOUT_H_
