#include "notifier/drop_report.h"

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

std::string YesNo(int16_t flag) { return flag == 1 ? "Yes" : "No"; }

// `value` with each control byte but TAB (0-8, 10-31, 127) replaced by "?".
std::string Harmless(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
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

std::string Rule() { return std::string(52, '~'); }

std::string ColourSequence(std::string_view colour_name) {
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
  auto item = [&sequences](std::string_view label, std::string_view value) {
    return sequences.label + std::string(label) + sequences.value +
           std::string(value);
  };
  // The values from TRIBBS.SYS are what a caller typed.
  std::vector<std::string> block = {
      "This is a note from Tolvane to " + Harmless(caller.sysop_name) + ".",
      "The following user has dropped carrier:",
      " ",
      item("User Name.......: ", Harmless(working_record.UserName())),
      item("User Alias......: ", Harmless(caller.caller_alias)),
      item("User Number.....: ", Harmless(caller.caller_number)),
      item("User Password...: ",
           std::string(caller.caller_password.size(), '*')),
      item("Security Level..: ", Harmless(caller.caller_security)),
      item("City, State.....: ", Harmless(caller.caller_city)),
      item("Phone Number....: ", Harmless(caller.caller_phone)),
      item("Date Dropped....: ", working_record.DropDate()),
      item("Time Dropped....: ", ReportTimeText(stamp, clock_time)),
      item("Node Dropped....: ", Harmless(caller.caller_node)),
  };
  if (data == DropData::kInUse) {
    block.push_back(item("Carriers Dropped:",
                         base::NumberToText(working_record.DropCount())));
    block.push_back(
        item("Call Waiting....: ", YesNo(working_record.CallWaiting())));
    block.push_back(
        item("Locked Out......: ", YesNo(working_record.LockedOut())));
  }
  return block;
}

std::string SysopNoticeText(const std::vector<std::string>& block,
                            const ReportSequences& sequences) {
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
  return Rule() + std::string(kLineEnd) + Lines(block);
}

}  // namespace tolvane
