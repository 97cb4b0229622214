// tolvane --check CFG...: what a run after a call would find with each
// configuration file, told before the first call, and nothing written
// (common/setup_check.h has the report's form).
//
// For each file, in the order given: the file itself and its 14 lines; the
// drives its paths use; the callers log with its entries, whether its last
// entry would be detected as a drop now and the last call's date;
// TRIBBS.SYS with the call it tells of; the drop screens; lines 6 to 12 as
// the run reads them; the drop data file and the log when their switches are
// on; the display folder with the sysop's and the caller's display files
// (and, for a node's folder, whether its DISPLAY is the BBS's display folder
// or a link to it), and the locks held now on the drop data and display
// files; each settings line (common/settings.h). With several files: the
// nodes that share a callers log (per-call runs charge the wrong caller; one
// watcher must name them all), that read the same TRIBBS.SYS, or that count
// drops in different drop data files.
#ifndef NOTIFIER_SETUP_CHECK_H_
#define NOTIFIER_SETUP_CHECK_H_

#include <span>
#include <string>

#include "common/setup_check.h"
#include "platform/console.h"

namespace tolvane {

// Checks `configs` (DOS paths as typed), prints the report on `console` and
// gives the exit status: 0 without errors, 1 with.
int CheckSetup(std::span<const std::string> configs, dos::Console& console,
               bbs::CheckLayout layout = {});

}  // namespace tolvane

#endif  // NOTIFIER_SETUP_CHECK_H_
