// The drop report: the sysop notice in the sysop's display files and the log
// entry.
//
// Both are built from one list of report lines, the ReportBlock, whose
// lines and labels common/drop_log_entry.h lists. Lines 1 to 3 are text;
// each other line is L, its label, V and its value, where L and V are the
// label and value sequences: in the ANSI notice the colour sequences of
// LabelColour and ValueColour (colour table below), otherwise empty.
//
//    1 label, SysopName, "."          9 CallerCity
//    4 UserName (30 characters, as   10 CallerPhone
//      in the record)                11 DropDate
//    5 CallerAlias                   12 hour, ":mm:ss" of the clock now,
//    6 CallerNumber                     suffix
//    7 one "*" per character of      13 CallerNode
//      CallerPassword                14 DropCount as number-to-text
//    8 CallerSecurity                15, 16 "Yes" / "No"
//
// The values that come from TRIBBS.SYS (the sysop's name, the caller's name,
// alias, number, security level, city, phone and node) are what a remote
// caller typed, and the sysop's terminal shows these files raw: in them each
// control byte other than TAB (0-8, 10-31 and 127) becomes "?". Every other
// byte stays, CP437 128-255 included.
//
// What one drop adds, each line ended by CR LF (R is ESC "[0m"):
//   sysop's .ANS: "@CLS@" R L, the block in colour, R, "@MORE@"
//   sysop's .BBS: "@CLS@" R,   the block plain,     R, "@MORE@"
//   log:          52 "~",      the block plain
//
// Colour table (ESC then the text): BRIGHT RED [1;31;40m, BRIGHT GREEN
// [1;32;40m, YELLOW [1;33;40m, BRIGHT BLUE [1;34;40m, MAGENTA [1;35;40m,
// BRIGHT CYAN [1;36;40m, BRIGHT WHITE [1;37;40m, BRIGHT GREY [1;30;40m, RED
// [0;31;40m, GREEN [0;32;40m, BROWN [0;33;40m, BLUE [0;34;40m, PURPLE
// [0;35;40m, CYAN [0;36;40m, GREY [0;37;40m. Any other name has no sequence.
#ifndef NOTIFIER_DROP_REPORT_H_
#define NOTIFIER_DROP_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/drop_file.h"
#include "common/tribbs_sys.h"
#include "notifier/drop_update.h"

namespace tolvane {

enum class DropData { kNotInUse, kInUse };

// The ANSI sequence of a colour name (already trimmed and upper-cased), empty
// for a name that the table lacks.
std::string ColourSequence(std::string_view colour_name);

struct ReportSequences {
  std::string label;
  std::string value;
};

// The ReportBlock lines; `clock_time` is a fresh reading of the clock.
std::vector<std::string> BuildReportBlock(const ReportSequences& sequences,
                                          const bbs::CallerInfo& caller,
                                          const bbs::DropRecord& working_record,
                                          DropData data, const DropStamp& stamp,
                                          std::string_view clock_time);

// What the sysop notice adds to a display file, around `block`.
std::string SysopNoticeText(const std::vector<std::string>& block,
                            const ReportSequences& sequences);

// What the log entry adds to the log.
std::string LogEntryText(const std::vector<std::string>& block);

}  // namespace tolvane

#endif  // NOTIFIER_DROP_REPORT_H_
