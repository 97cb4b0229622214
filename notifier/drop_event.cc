/*
 * Renders one drop as a single log line. A caller formats the time first, with IsoLocalTime, and
 * stores it in the event; DropEventLine then only joins the fields and escapes the user name.
 */
#include "notifier/drop_event.h"

#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"

namespace tolvane {

std::string IsoTimeText(const std::tm& local, long utc_offset_seconds) {
  // The sign is taken before labs drops it, so both parts of the offset print unsigned: -34200 s
  // gives 570 minutes, shown as "-09:30".
  const char sign = utc_offset_seconds < 0 ? '-' : '+';
  const long offset_minutes = std::labs(utc_offset_seconds) / 60;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, sign,
                offset_minutes / 60, offset_minutes % 60);
  return text;
}

std::string IsoLocalTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return IsoTimeText(local, local.tm_gmtoff);
}

std::string QuotedUserName(std::string_view cp437_name) {
  std::string out;
  out.reserve(cp437_name.size());
  for (char c : cp437_name) {
    // The test is on the raw CP437 byte, so the backslash lands before the converted character and
    // the closing quote stays unambiguous.
    if (c == '"' || c == '\\') out += '\\';
    out += dos::Cp437ToUtf8(std::string_view(&c, 1));
  }
  return out;
}

std::string DropEventLine(const DropEvent& event) {
  std::string line = event.time;
  line += " tolvane[" + std::to_string(event.pid) + "]: drop node=";
  line += std::to_string(event.node);
  line += " user=\"" + QuotedUserName(event.user) + "\" count=";
  line += event.count ? std::to_string(*event.count) : std::string("-");
  line += " ip=";
  line += event.address ? *event.address : std::string("-");
  line += '\n';
  return line;
}

}  // namespace tolvane
