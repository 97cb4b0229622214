// The drop report's lines: what tolvane writes in the sysop's notice and,
// as an entry, in the log (configuration line 14), and what kestrum /STATS
// reads back from the log. One table of labels serves the writer and the
// reader.
//
// A log entry is a rule of 52 "~" and then the report lines, with no colour
// sequences (in the sysop's .ANS notice each label and value is preceded by
// its colour sequence):
//
//    1 "This is a note from Tolvane to " SYSOP "."
//    2 "The following user has dropped carrier:"
//    3 " "
//    4 "User Name.......: " ...        10 "Phone Number....: " ...
//    5 "User Alias......: " ...        11 "Date Dropped....: " mm-dd-yyyy
//    6 "User Number.....: " ...        12 "Time Dropped....: " h:mm:ss am|pm
//    7 "User Password...: " ...        13 "Node Dropped....: " NODE
//    8 "Security Level..: " ...       [14 "Carriers Dropped:" COUNT
//    9 "City, State.....: " ...        15 "Call Waiting....: " Yes|No
//                                      16 "Locked Out......: " Yes|No]
//
// Lines 14 to 16 are there only when the drop data file is in use.
#ifndef COMMON_DROP_LOG_ENTRY_H_
#define COMMON_DROP_LOG_ENTRY_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace bbs {

// The report lines in order, from line 1.
enum class ReportLine : size_t {
  kNote,
  kDroppedCarrier,
  kBlank,
  kUserName,
  kUserAlias,
  kUserNumber,
  kUserPassword,
  kSecurityLevel,
  kCityState,
  kPhoneNumber,
  kDateDropped,
  kTimeDropped,
  kNodeDropped,
  kCarriersDropped,
  kCallWaiting,
  kLockedOut,
};

// How many report lines there are without and with the drop data.
inline constexpr size_t kShortReportLines = 13;
inline constexpr size_t kLongReportLines = 16;

// What each report line begins with: its label, or for lines 2 and 3 the
// whole line.
inline constexpr std::string_view kReportLabels[kLongReportLines] = {
    "This is a note from Tolvane to ",
    "The following user has dropped carrier:",
    " ",
    "User Name.......: ",
    "User Alias......: ",
    "User Number.....: ",
    "User Password...: ",
    "Security Level..: ",
    "City, State.....: ",
    "Phone Number....: ",
    "Date Dropped....: ",
    "Time Dropped....: ",
    "Node Dropped....: ",
    "Carriers Dropped:",
    "Call Waiting....: ",
    "Locked Out......: ",
};

constexpr std::string_view ReportLabel(ReportLine line) {
  return kReportLabels[static_cast<size_t>(line)];
}

// The rule at the head of each log entry (and under the programs' banners):
// 52 "~".
inline constexpr size_t kRuleWidth = 52;
std::string Rule();

}  // namespace bbs

#endif  // COMMON_DROP_LOG_ENTRY_H_
