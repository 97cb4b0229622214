/*
 * Turns the caller's data and the working drop record into the text that a drop adds to the
 * sysop's display files and to the log. BuildReportBlock makes the lines without line ends, with
 * the label and value sequences already inside them. SysopNoticeText and LogEntryText then put
 * their own frame around a finished block and end each line with CR LF. A coloured notice
 * therefore needs a block built with the same sequences, and a plain log entry needs one built
 * with empty ones.
 */
#include "notifier/drop_report.h"

#include "common/drop_log_entry.h"
#include "platform/base/text.h"

namespace tolvane {
namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kLineEnd = "\r\n";

struct ColourRow {
  std::string_view name;
  std::string_view sequence;
};

constexpr ColourRow kColourTable[] = {
    {"BRIGHT RED", "\x1b[1;31;40m"},   {"BRIGHT GREEN", "\x1b[1;32;40m"},
    {"YELLOW", "\x1b[1;33;40m"},       {"BRIGHT BLUE", "\x1b[1;34;40m"},
    {"MAGENTA", "\x1b[1;35;40m"},      {"BRIGHT CYAN", "\x1b[1;36;40m"},
    {"BRIGHT WHITE", "\x1b[1;37;40m"}, {"BRIGHT GREY", "\x1b[1;30;40m"},
    {"RED", "\x1b[0;31;40m"},          {"GREEN", "\x1b[0;32;40m"},
    {"BROWN", "\x1b[0;33;40m"},        {"BLUE", "\x1b[0;34;40m"},
    {"PURPLE", "\x1b[0;35;40m"},       {"CYAN", "\x1b[0;36;40m"},
    {"GREY", "\x1b[0;37;40m"},
};

// Only 1 counts as set; 2 or -1 gives "No" just as 0 does.
std::string YesNo(int16_t flag) { return flag == 1 ? "Yes" : "No"; }

// `value` with each control byte but TAB (0-8, 10-31, 127) replaced by "?".
std::string Harmless(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    // Where char is signed, a CP437 byte such as 0x94 is negative and would pass the test for less
    // than 32; the cast keeps such letters from turning into "?".
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\t') || byte == 127) c = '?';
  }
  return text;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += kLineEnd;
  }
  return text;
}

}  // namespace

std::string ColourSequence(std::string_view colour_name) {
  // The match is exact, so case and inner spaces count. An unknown name gives an empty string,
  // which adds nothing to a line.
  for (const ColourRow& row : kColourTable) {
    if (row.name == colour_name) return std::string(row.sequence);
  }
  return "";
}

std::vector<std::string> BuildReportBlock(const ReportSequences& sequences,
                                          const bbs::CallerInfo& caller,
                                          const bbs::DropRecord& working_record,
                                          DropData data, const DropStamp& stamp,
                                          std::string_view clock_time) {
  using bbs::ReportLabel;
  using bbs::ReportLine;
  // Empty sequences leave just the label and the value, so the same code serves the coloured and
  // the plain block.
  auto item = [&sequences](ReportLine line, std::string_view value) {
    return sequences.label + std::string(ReportLabel(line)) + sequences.value +
           std::string(value);
  };
  // The values from TRIBBS.SYS are what a caller typed.
  std::vector<std::string> block = {
      std::string(ReportLabel(ReportLine::kNote)) +
          Harmless(caller.sysop_name) + ".",
      std::string(ReportLabel(ReportLine::kDroppedCarrier)),
      std::string(ReportLabel(ReportLine::kBlank)),
      item(ReportLine::kUserName, Harmless(working_record.UserName())),
      item(ReportLine::kUserAlias, Harmless(caller.caller_alias)),
      item(ReportLine::kUserNumber, Harmless(caller.caller_number)),
      item(ReportLine::kUserPassword,
           std::string(caller.caller_password.size(), '*')),
      item(ReportLine::kSecurityLevel, Harmless(caller.caller_security)),
      item(ReportLine::kCityState, Harmless(caller.caller_city)),
      item(ReportLine::kPhoneNumber, Harmless(caller.caller_phone)),
      item(ReportLine::kDateDropped, working_record.DropDate()),
      item(ReportLine::kTimeDropped, ReportTimeText(stamp, clock_time)),
      item(ReportLine::kNodeDropped, Harmless(caller.caller_node)),
  };
  // These three lines come last, so a block without drop data is the same list cut off after the
  // node: 13 lines instead of 16.
  if (data == DropData::kInUse) {
    block.push_back(item(ReportLine::kCarriersDropped,
                         base::NumberToText(working_record.DropCount())));
    block.push_back(
        item(ReportLine::kCallWaiting, YesNo(working_record.CallWaiting())));
    block.push_back(
        item(ReportLine::kLockedOut, YesNo(working_record.LockedOut())));
  }
  return block;
}

std::string SysopNoticeText(const std::vector<std::string>& block,
                            const ReportSequences& sequences) {
  // The label sequence follows the reset, so it takes effect from the default attributes; the
  // second reset, after the block, keeps the colour of the last value from running on into later
  // text.
  std::string text = "@CLS@";
  text += kReset;
  text += sequences.label;
  text += kLineEnd;
  text += Lines(block);
  text += kReset;
  text += kLineEnd;
  text += "@MORE@";
  text += kLineEnd;
  return text;
}

std::string LogEntryText(const std::vector<std::string>& block) {
  return bbs::Rule() + std::string(kLineEnd) + Lines(block);
}

}  // namespace tolvane
