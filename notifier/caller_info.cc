/*
 * Fills a CallerInfo by walking a table of pointers to its fields, one entry a line, so the
 * table's order alone decides which line lands in which field.
 */
#include "notifier/caller_info.h"

namespace tolvane {

CallerInfo ReadCallerInfo(bbs::LineReader& reader) {
  CallerInfo info;
  std::string* const kLines[19] = {&info.caller_number,
                                   &info.caller_name,
                                   &info.caller_password,
                                   &info.caller_security,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   &info.caller_phone,
                                   &info.caller_city,
                                   nullptr,
                                   &info.caller_node,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   &info.sysop_name,
                                   &info.caller_alias};
  for (std::string* value : kLines) {
    if (value == nullptr) {
      // An unused line must still be consumed, or the next field would receive it.
      reader.SkipLine();
    } else {
      *value = reader.ReadLine();
    }
  }
  return info;
}

}  // namespace tolvane
