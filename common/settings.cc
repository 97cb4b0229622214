/*
 * Turns settings lines into the settings that count and a list of diagnostics. ReadSettings walks
 * the lines in order: it passes over blank ones, splits at the first "=", brings the name to one
 * spelling, looks it up, and turns away unknown and repeated names. A DAYS value goes on to
 * ReadDays, which cuts it at the commas and reads the parts with ReadDaysPart; the values of the
 * other names are kept as text. A line adds at most one diagnostic, so the diagnostics stand in
 * line order, and reading goes on after an error.
 */
#include "common/settings.h"

#include "common/config.h"
#include "platform/base/text.h"
#include "platform/base/text_number.h"

namespace bbs {
namespace {

// KnownName finds a name through this list and SettingNameText, so a new name has to be added to
// both; the message for an unknown name spells the names out by itself.
constexpr SettingName kNames[] = {SettingName::kDays, SettingName::kAddressFrom,
                                  SettingName::kEvents};

constexpr std::string_view kDaysRange =
    "is not a number of days from 0 to 32767";
constexpr std::string_view kLadderRange =
    "is not a list of numbers of days from 0 to 32767, such as 2, 7, 0";

constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimSpacesAndTabs(std::string_view text) {
  while (!text.empty() && IsSpaceOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpaceOrTab(text.back())) text.remove_suffix(1);
  return text;
}

// The name before the "=": upper-cased, each run of blanks inside it one
// space.
std::string NameOf(std::string_view text) {
  std::string name;
  for (char c : TrimSpacesAndTabs(text)) {
    if (IsSpaceOrTab(c)) {
      // Trimming left a non-blank in front, so name already holds a character when the first blank
      // comes and back() has something to read.
      if (name.back() != ' ') name.push_back(' ');
    } else {
      name.push_back(base::UpperAscii(c));
    }
  }
  return name;
}

std::optional<SettingName> KnownName(std::string_view name) {
  for (SettingName known : kNames) {
    if (SettingNameText(known) == name) return known;
  }
  return std::nullopt;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// One number of the DAYS ladder, from the text between two commas.
struct DaysPart {
  bool has_number = false;
  std::optional<int16_t> days;  // nothing when out of 0 to 32767
  std::string_view trailing;    // what follows the number, blanks trimmed
};

DaysPart ReadDaysPart(std::string_view text) {
  text = TrimSpacesAndTabs(text);
  const base::ScannedNumber number = base::ScanNumber(text);
  DaysPart part;
  part.has_number = number.length > 0;
  part.days = base::RoundToInt16(number.value);
  // The range is judged after rounding: -0.4 becomes 0 and passes, while -1 is dropped here. For
  // 32768 RoundToInt16 has already given nothing.
  if (part.days && *part.days < 0) part.days.reset();
  part.trailing = TrimSpacesAndTabs(text.substr(number.length));
  return part;
}

// The ladder of a DAYS value, or the diagnostic that refuses it. A warning
// (text after a number, no number at all) comes with a ladder.
struct DaysReading {
  std::optional<std::vector<int16_t>> ladder;
  std::optional<SettingsDiagnostic> diagnostic;
};

DaysReading ReadDays(const Setting& setting) {
  std::vector<std::string_view> texts;
  for (std::string_view rest = setting.value;;) {
    const size_t comma = rest.find(',');
    // With no comma left, substr(0, npos) takes the whole rest, so there is at least one part.
    // Empty parts are kept: "2,,0" gives "2", "" and "0", and the empty one is refused below.
    texts.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  SettingsDiagnostic diagnostic{.line = setting.line,
                                .text = setting.text,
                                .name = SettingName::kDays,
                                .value = setting.value};
  DaysReading reading;
  std::vector<int16_t> ladder;
  for (std::string_view text : texts) {
    const DaysPart part = ReadDaysPart(text);
    // A lone value without a number stands for 0, with a warning. This must come before the next
    // check, which would refuse it; in a ladder, as in "x, 2", a missing number is an error.
    if (!part.has_number && texts.size() == 1) {
      diagnostic.problem = SettingsProblem::kNoNumber;
      diagnostic.reason =
          "holds no number after its first \"=\", so the days are 0: "
          "lockouts are journaled but never expire";
      reading.ladder = std::vector<int16_t>{0};
      reading.diagnostic = std::move(diagnostic);
      return reading;
    }
    if (!part.has_number || !part.days) {
      diagnostic.problem = SettingsProblem::kBadValue;
      diagnostic.severity = SettingsSeverity::kError;
      diagnostic.reason = texts.size() == 1 ? kDaysRange : kLadderRange;
      // An error replaces a warning kept from an earlier part and leaves the ladder unset: "2
      // junk, -7" ends as kBadValue alone.
      reading.diagnostic = std::move(diagnostic);
      return reading;
    }
    if (!part.trailing.empty() && !reading.diagnostic) {
      // Works on a copy, since a later part may still need the plain diagnostic for an error. The
      // first trailing text is the one reported.
      SettingsDiagnostic trailing = diagnostic;
      trailing.problem = SettingsProblem::kTrailingText;
      trailing.reason = "holds " + Quoted(part.trailing) +
                        " after the number " + std::to_string(*part.days) +
                        ", which is not read";
      reading.diagnostic = std::move(trailing);
    }
    ladder.push_back(*part.days);
  }
  if (reading.diagnostic) {
    std::string& reason = reading.diagnostic->reason;
    // Added after the loop, once the ladder is complete: "2 days, 7" ends in "the days are 2, 7".
    reason += ": the days are ";
    for (size_t i = 0; i < ladder.size(); ++i) {
      reason += (i == 0 ? "" : ", ") + std::to_string(ladder[i]);
    }
  }
  reading.ladder = std::move(ladder);
  return reading;
}

}  // namespace

std::string_view SettingNameText(SettingName name) {
  switch (name) {
    case SettingName::kDays:
      return "DAYS";
    case SettingName::kAddressFrom:
      return "ADDRESS FROM";
    case SettingName::kEvents:
      return "EVENTS";
  }
  return "";
}

const Setting* Settings::Find(SettingName name) const {
  for (const Setting& setting : settings_) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

const SettingsDiagnostic* Settings::FirstError() const {
  for (const SettingsDiagnostic& diagnostic : diagnostics_) {
    if (diagnostic.severity == SettingsSeverity::kError) return &diagnostic;
  }
  return nullptr;
}

Settings ReadSettings(const std::vector<std::string>& lines, int first_line) {
  Settings settings;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i];
    const int line = first_line + static_cast<int>(i);
    SettingsDiagnostic diagnostic{.line = line, .text = text};
    if (i == static_cast<size_t>(kMostSettingsLines)) {
      diagnostic.problem = SettingsProblem::kTooManyLines;
      diagnostic.reason = "is not read, nor any line after it: at most " +
                          std::to_string(kMostSettingsLines) +
                          " settings lines are read, lines " +
                          std::to_string(first_line) + " to " +
                          std::to_string(line - 1);
      settings.diagnostics_.push_back(std::move(diagnostic));
      break;
    }
    if (TrimSpacesAndTabs(text).empty()) continue;
    const size_t equals = text.find('=');
    const std::string name =
        equals == std::string::npos ? "" : NameOf(text.substr(0, equals));
    if (name.empty()) {
      diagnostic.problem = SettingsProblem::kNotNameValue;
      diagnostic.reason =
          "is not a setting of the form NAME = VALUE, so it is not read";
      settings.diagnostics_.push_back(std::move(diagnostic));
      continue;
    }
    const std::optional<SettingName> known = KnownName(name);
    if (!known) {
      diagnostic.problem = SettingsProblem::kUnknownName;
      diagnostic.reason = "names no known setting (" + Quoted(name) +
                          "; the names are DAYS, ADDRESS FROM and EVENTS), "
                          "so it is not read";
      settings.diagnostics_.push_back(std::move(diagnostic));
      continue;
    }
    diagnostic.name = known;
    if (const Setting* first = settings.Find(*known)) {
      diagnostic.problem = SettingsProblem::kGivenTwice;
      diagnostic.reason = "gives " + std::string(SettingNameText(*known)) +
                          " again, which line " + std::to_string(first->line) +
                          " gave first, so it is not read";
      settings.diagnostics_.push_back(std::move(diagnostic));
      continue;
    }
    Setting setting{.name = *known,
                    .line = line,
                    .text = text,
                    .value = std::string(TrimSpacesAndTabs(
                        std::string_view(text).substr(equals + 1)))};
    if (*known == SettingName::kDays) {
      DaysReading days = ReadDays(setting);
      settings.days_ = std::move(days.ladder);
      if (days.diagnostic) {
        settings.diagnostics_.push_back(std::move(*days.diagnostic));
      }
    }
    // A refused DAYS value is stored as well, so its line still counts as the first: "DAYS = -1"
    // and then "DAYS = 2" gives kGivenTwice for the second, and days() stays empty.
    settings.settings_.push_back(std::move(setting));
  }
  return settings;
}

Settings SettingsOf(const Config& config) {
  std::vector<std::string> lines;
  // With 15 lines the loop does not run and the result is empty. The start must equal the default
  // first_line of ReadSettings, or the reported line numbers would be off.
  for (int line = kFirstSettingsLine; line <= config.LineCount(); ++line) {
    lines.push_back(config.Line(line));
  }
  return ReadSettings(lines);
}

}  // namespace bbs
