// What tolvane says about itself in --help and --version.
#ifndef NOTIFIER_ABOUT_H_
#define NOTIFIER_ABOUT_H_

#include "shell/gnu_options.h"

namespace tolvane {

const shell::ProgramAbout& TolvaneAbout();

}  // namespace tolvane

#endif  // NOTIFIER_ABOUT_H_
