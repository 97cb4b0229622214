// kestrum --check CFG: what the browser and the lockout sweep would find
// with a configuration file, told before they run, and nothing written
// (common/setup_check.h has the report's form).
//
// The file itself and its 15 lines; the drives its paths use; the BBS user
// file behind line 1 with its record count and the lock held on it now;
// TRIBBS.SYS of line 2, whose sysop the sweep spares, and whether the user
// file holds that sysop; line 11 as the sweep reads it; the drop data file
// of line 13 with its record count against the 16-bit limit, a length that
// is no multiple of 60, the records whose user the user file lacks, and the
// lock held on it now; line 15's limit as the sweep reads it; each settings
// line as the sweep reads it (editor/settings_lines.h), DAYS with its days
// and the journal, which the sweep must be able to read and append to.
#ifndef EDITOR_SETUP_CHECK_H_
#define EDITOR_SETUP_CHECK_H_

#include <string>

#include "common/setup_check.h"
#include "platform/console.h"

namespace kestrum {

// Checks the configuration file `config` (a DOS path as typed), prints the
// report on `console` and gives the exit status: 0 without errors, 1 with.
int CheckSetup(const std::string& config, dos::Console& console,
               bbs::CheckLayout layout = {});

}  // namespace kestrum

#endif  // EDITOR_SETUP_CHECK_H_
