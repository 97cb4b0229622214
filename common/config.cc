/*
 * Holds the configuration as a list of raw lines and interprets a line only when asked. ReadConfig
 * fills the list from a LineReader, and the free functions after it each take one line's text and
 * turn it into a switch, a character or a limit. Line numbers start at 1, so line n sits at index
 * n - 1.
 */
#include "common/config.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/base/text_number.h"

namespace bbs {

const std::string& Config::Line(int number) const {
  // Static, because the caller gets a reference that must outlive the call.
  static const std::string kEmpty;
  if (number < 1 || static_cast<size_t>(number) > lines_.size()) return kEmpty;
  return lines_[static_cast<size_t>(number) - 1];
}

void Config::SetLine(int number, std::string text) {
  if (number < 1) return;
  // A number past the end fills the gap with empty lines.
  if (lines_.size() < static_cast<size_t>(number)) lines_.resize(number);
  lines_[static_cast<size_t>(number) - 1] = std::move(text);
}

Config ReadConfig(LineReader& reader, int line_count, int optional_lines) {
  std::vector<std::string> lines;
  lines.reserve(line_count);
  for (int i = 0; i < line_count; ++i) lines.push_back(reader.ReadLine());
  for (int i = 0; i < optional_lines && !reader.AtEnd(); ++i) {
    lines.push_back(reader.ReadLine());
  }
  return Config(std::move(lines));
}

bool SwitchIsOn(std::string_view line, std::string_view literal) {
  // Only the line is upper-cased, so literal must be in capitals already.
  return base::UpperCase(base::TrimView(line)) == literal;
}

std::string SysopNumberOf(std::string_view line) {
  std::string_view trimmed = base::TrimView(line);
  return std::string(trimmed.empty() ? trimmed
                                     : trimmed.substr(trimmed.size() - 1));
}

namespace {

// What line 15 holds after its leading spaces and eight characters.
std::string_view LockoutLimitText(std::string_view line) {
  std::string_view rest = base::TrimLeftView(line);
  return rest.size() > 8 ? rest.substr(8) : std::string_view();
}

}  // namespace

std::optional<int16_t> LockoutLimitOf(std::string_view line) {
  return base::RoundToInt16(base::TextToNumber(LockoutLimitText(line)));
}

bool LockoutLimitHasNumber(std::string_view line) {
  std::string_view rest = LockoutLimitText(line);
  // On blanks alone find_first_not_of gives npos; min turns that into the whole length, as
  // remove_prefix may not go past the end.
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t\n"), rest.size()));
  return base::ScanNumber(rest).length > 0;
}

}  // namespace bbs
