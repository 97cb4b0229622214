// What tolvane says about itself in --help and --version.
#ifndef NOTIFIER_ABOUT_H_
#define NOTIFIER_ABOUT_H_

#include "common/gnu_options.h"

namespace tolvane {

const bbs::ProgramAbout& TolvaneAbout();

}  // namespace tolvane

#endif  // NOTIFIER_ABOUT_H_
