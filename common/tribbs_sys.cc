/*
 * Picks lines out of a text by their position, moving the reader forward only.
 */
#include "common/tribbs_sys.h"

namespace bbs {
namespace {

struct Value {
  TribbsSysLine line;
  std::string CallerInfo::*field;
};

// Keep these in ascending line order: ReadCallerInfo cannot go back, so an entry out of order
// would get the wrong line.
constexpr Value kValues[] = {
    {TribbsSysLine::kCallerNumber, &CallerInfo::caller_number},
    {TribbsSysLine::kCallerName, &CallerInfo::caller_name},
    {TribbsSysLine::kCallerPassword, &CallerInfo::caller_password},
    {TribbsSysLine::kCallerSecurity, &CallerInfo::caller_security},
    {TribbsSysLine::kCallerPhone, &CallerInfo::caller_phone},
    {TribbsSysLine::kCallerCity, &CallerInfo::caller_city},
    {TribbsSysLine::kCallerNode, &CallerInfo::caller_node},
    {TribbsSysLine::kSysopName, &CallerInfo::sysop_name},
    {TribbsSysLine::kCallerAlias, &CallerInfo::caller_alias},
};

}  // namespace

CallerInfo ReadCallerInfo(LineReader& reader) {
  CallerInfo info;
  int line = 0;
  for (const Value& value : kValues) {
    for (++line; line < static_cast<int>(value.line); ++line) {
      reader.SkipLine();
    }
    info.*value.field = reader.ReadLine();
  }
  return info;
}

std::string ReadTribbsSysLine(LineReader& reader, TribbsSysLine line) {
  for (int skipped = 1; skipped < static_cast<int>(line); ++skipped) {
    reader.SkipLine();
  }
  return reader.ReadLine();
}

}  // namespace bbs
