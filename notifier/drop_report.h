// The drop report: the sysop notice in the sysop's display files and the log
// entry.
//
// Both are built from one list of report lines, the ReportBlock. L and V are
// the label and value sequences: in the ANSI notice the colour sequences of
// LabelColour and ValueColour (colour table below), otherwise empty.
//
//    1 "This is a note from Tolvane to " SysopName "."
//    2 "The following user has dropped carrier:"
//    3 " "
//    4 L "User Name.......: " V UserName (30 characters, as in the record)
//    5 L "User Alias......: " V CallerAlias
//    6 L "User Number.....: " V CallerNumber
//    7 L "User Password...: " V one "*" per character of CallerPassword
//    8 L "Security Level..: " V CallerSecurity
//    9 L "City, State.....: " V CallerCity
//   10 L "Phone Number....: " V CallerPhone
//   11 L "Date Dropped....: " V DropDate
//   12 L "Time Dropped....: " V hour, ":mm:ss" of the clock now, suffix
//   13 L "Node Dropped....: " V CallerNode
//   14 L "Carriers Dropped:" V DropCount as number-to-text   (data in use)
//   15 L "Call Waiting....: " V "Yes" / "No"                  (data in use)
//   16 L "Locked Out......: " V "Yes" / "No"                  (data in use)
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

// The rule after the banner and at the head of each log entry: 52 "~".
std::string Rule();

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
