// The configuration reader on arbitrary bytes: 15 lines or a failure, the
// settings that are computed from lines (switches, lockout limit, sysop
// number) on every line read, and the settings lines read after them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/line_reader.h"
#include "common/settings.h"
#include "platform/base/text.h"
#include "platform/base/text_number.h"
#include "platform/failure.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

// Upper case without outer spaces, because CheckLine compares each with the trimmed, upper-cased
// line.
constexpr std::string_view kSwitches[] = {"SYSOPSCREEN=YES", "RIP=YES",
                                          "DAT=YES", "LOG=YES"};

void CheckLine(const std::string& line) {
  for (std::string_view literal : kSwitches) {
    bool on = bbs::SwitchIsOn(line, literal);
    Check(bbs::SwitchIsOn("  " + line + " ", literal) == on,
          "spaces around a switch change nothing");
    if (on) {
      Check(base::EqualsUpperCased(base::TrimView(line), literal),
            "a switch that is on spells its literal");
    }
    // The tab survives the trimming, so the line can't equal the literal even when it did without
    // the tab.
    Check(!bbs::SwitchIsOn("\t" + line, literal), "a tab is no space");
  }

  std::optional<int16_t> limit = bbs::LockoutLimitOf(line);
  Check(bbs::LockoutLimitOf(" " + line) == limit,
        "leading spaces do not count among the eight characters");
  std::string_view rest = base::TrimLeftView(line);
  // The branch also keeps substr(8) within the text, since on fewer than eight characters it would
  // throw std::out_of_range. "ABCDEFGH5" has nine characters, so its limit comes from "5".
  if (rest.size() <= 8) {
    Check(limit == std::optional<int16_t>(0), "a short line gives 0");
  } else {
    Check(limit == base::RoundToInt16(base::TextToNumber(rest.substr(8))),
          "the limit is the number from the ninth character on");
  }

  std::string sysop = bbs::SysopNumberOf(line);
  std::string_view trimmed = base::TrimView(line);
  Check(sysop.size() == (trimmed.empty() ? 0u : 1u), "one character or none");
  if (!sysop.empty()) Check(sysop[0] == trimmed.back(), "the last character");
}

// The settings lines: each diagnostic and setting on a line of its own, in
// order, and a DAYS ladder only of days in range, there exactly when DAYS is
// given and not refused.
void CheckSettings(const bbs::Config& config) {
  const bbs::Settings settings = bbs::SettingsOf(config);
  // This is the line just past the block of settings lines. A diagnostic may name it, but a
  // setting must stand before it.
  const int last = bbs::kFirstSettingsLine + bbs::kMostSettingsLines;
  int previous = 0;
  for (const bbs::SettingsDiagnostic& diagnostic : settings.diagnostics()) {
    Check(diagnostic.line >= bbs::kFirstSettingsLine && diagnostic.line <= last,
          "a diagnostic names a settings line");
    // The strict comparison rejects a second diagnostic on the same line as well as one out of
    // order.
    Check(diagnostic.line > previous, "one diagnostic a line, in order");
    previous = diagnostic.line;
    Check(!diagnostic.reason.empty(), "a diagnostic says why");
    Check(diagnostic.text == config.Line(diagnostic.line),
          "a diagnostic holds its line as read");
  }
  for (const bbs::Setting& setting : settings.settings()) {
    Check(setting.line >= bbs::kFirstSettingsLine && setting.line < last,
          "a setting stands on a settings line");
    // Addresses are compared, not values: Find gives one entry for a name, so a second setting
    // with the same name would fail here.
    Check(settings.Find(setting.name) == &setting, "each name counts once");
  }
  const bbs::Setting* days = settings.Find(bbs::SettingName::kDays);
  // An error about any line counts as a refusal, not only one about the DAYS line.
  bool refused = false;
  for (const bbs::SettingsDiagnostic& diagnostic : settings.diagnostics()) {
    refused = refused || diagnostic.severity == bbs::SettingsSeverity::kError;
  }
  Check(settings.days().has_value() == (days != nullptr && !refused),
        "the ladder is there when DAYS is given and not refused");
  if (settings.days()) {
    Check(!settings.days()->empty(), "a ladder has a step");
    for (int16_t step : *settings.days()) {
      Check(step >= 0, "days are 0 or more");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // How many lines the text holds, by the line rules.
  bbs::StringSource count_source(bytes);
  bbs::LineReader counter(count_source, 16);
  int line_count = 0;
  // Counting stops at 16, which already settles both values of `wanted` below, so a long input
  // isn't counted to its end.
  while (!counter.AtEnd() && line_count < 16) {
    counter.SkipLine();
    ++line_count;
  }

  // An input of exactly 14 lines must read with the first value and fail with the second.
  for (int wanted : {14, 15}) {
    bbs::StringSource source(bytes);
    bbs::LineReader reader(source, 64);
    std::optional<bbs::Config> config;
    // A dos::Failure leaves `config` empty, which is compared with the line count below. An
    // exception of another type escapes and ends the run.
    try {
      config = bbs::ReadConfig(reader, wanted);
    } catch (const dos::Failure&) {
    }
    if (config) {
      // The first read has used up its source, so the second starts on a fresh one. It stands
      // outside the try: once the wanted lines have been read, asking for settings lines as well
      // must not fail.
      bbs::StringSource again(bytes);
      bbs::LineReader with_settings(again, 64);
      CheckSettings(bbs::ReadConfig(with_settings, wanted,
                                    bbs::SettingsLinesToRead(wanted)));
    }
    Check(config.has_value() == (line_count >= wanted),
          "the configuration reads exactly when it has enough lines");
    if (!config) continue;
    for (int n = 1; n <= wanted; ++n) {
      Check(config->Line(n).size() <= bbs::kHeldLineLimit, "held line limit");
      CheckLine(config->Line(n));
    }
    // `config` was read without settings lines, so this holds even when the text goes on after
    // line `wanted`.
    Check(config->Line(wanted + 1).empty(), "lines past those read are empty");
    Check(config->Line(0).empty(), "there is no line 0");
  }
  return 0;
}
