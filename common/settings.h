// The settings lines of a configuration file.
//
// Lines 1-15 are known by their number (common/config.h). From line 16 on,
// each line is one setting:
//
//   NAME = VALUE
//
// The name is the text before the first "=", in any letter case, with blanks
// (spaces, tabs) free around it and one or more blanks inside it counting as
// one space; the value is the text after that "=", blanks trimmed at both
// ends, kept as read. Each name counts once, at its first line; the lines may
// come in any order, and a line of blanks alone is passed over. A file of 15
// lines has no settings; a file that serves tolvane only may leave line 15
// empty.
//
// The names:
//   DAYS          kestrum: the lockout journal is on, and the days that the
//                 sweep's lockouts last, as a ladder: "N" or "N, M, 0". The
//                 first lockout of a user lasts the first number, the second
//                 the next, and the last number repeats; 0 is until the sysop
//                 unlocks. Each number is read as line 15 reads its number
//                 (BASIC's VAL, rounded half to even) and lies in 0 to 32767.
//                 "DAYS = N" means what line 16 always meant; a value with no
//                 number at all gives the days 0 with a warning, as it did.
//   ADDRESS FROM  tolvane: where the caller's address comes from (the value is
//                 read by the notifier).
//   EVENTS        tolvane: the machine log's path (read by the notifier).
//
// Reading gives every setting with its line number, and one diagnostic for
// each line that is not read as written: a warning for a line that is not
// NAME = VALUE, a name that is not known, a name given again, text after a
// number; an error for a value the sweep refuses (a number of days out of
// range, a ladder with a number missing), so that the sweep and the set-up
// check judge each line by this one reading.
#ifndef COMMON_SETTINGS_H_
#define COMMON_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbs {

class Config;

// The number of the first settings line.
inline constexpr int kFirstSettingsLine = 16;
// The settings lines read at most; a file with more gets a warning.
inline constexpr int kMostSettingsLines = 64;

// The lines to ask ReadConfig for beyond the first `line_count`, so that the
// settings lines are read (and one more, to see a file that has too many).
constexpr int SettingsLinesToRead(int line_count) {
  return kFirstSettingsLine - 1 - line_count + kMostSettingsLines + 1;
}

enum class SettingName : uint8_t { kDays, kAddressFrom, kEvents };

// The name as the sysop writes it: "DAYS", "ADDRESS FROM", "EVENTS".
std::string_view SettingNameText(SettingName name);

struct Setting {
  SettingName name;
  int line = 0;       // its line number in the file
  std::string text;   // the line as read
  std::string value;  // after the "=", blanks trimmed at both ends
};

enum class SettingsProblem : uint8_t {
  kNotNameValue,  // warning: no "=", or nothing before it; not read
  kUnknownName,   // warning: not read
  kGivenTwice,    // warning: not read; the first line of the name counts
  kTrailingText,  // warning: text after a number, not read; the number counts
  kNoNumber,      // warning: DAYS with no number; the days are 0
  kTooManyLines,  // warning: the lines from this one on are not read
  kBadValue,      // error: the value is refused, and with it the file
};

enum class SettingsSeverity : uint8_t { kWarning, kError };

struct SettingsDiagnostic {
  int line = 0;
  SettingsProblem problem = SettingsProblem::kNotNameValue;
  SettingsSeverity severity = SettingsSeverity::kWarning;
  std::string text = {};                 // the line as read
  std::optional<SettingName> name = {};  // when the line names a setting
  std::string value = {};                // the value judged (the whole value)
  std::string reason = {};               // what is wrong, in the sysop's words
};

class Settings {
 public:
  Settings() = default;

  const std::vector<Setting>& settings() const { return settings_; }
  const std::vector<SettingsDiagnostic>& diagnostics() const {
    return diagnostics_;
  }

  // The line that counts for `name`, or null when no line gives it.
  const Setting* Find(SettingName name) const;

  // The ladder of DAYS, first lockout first (never empty); nothing when there
  // is no DAYS line or its value is refused.
  const std::optional<std::vector<int16_t>>& days() const { return days_; }

  // The first error, or null.
  const SettingsDiagnostic* FirstError() const;

 private:
  friend Settings ReadSettings(const std::vector<std::string>& lines,
                               int first_line);
  std::vector<Setting> settings_;
  std::vector<SettingsDiagnostic> diagnostics_;
  std::optional<std::vector<int16_t>> days_;
};

// Reads `lines` as settings lines, the first numbered `first_line`.
Settings ReadSettings(const std::vector<std::string>& lines,
                      int first_line = kFirstSettingsLine);

// The settings lines of `config`: its lines from kFirstSettingsLine on.
Settings SettingsOf(const Config& config);

}  // namespace bbs

#endif  // COMMON_SETTINGS_H_
