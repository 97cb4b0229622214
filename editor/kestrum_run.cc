#include "editor/kestrum_run.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/settings.h"
#include "editor/browser/browser.h"
#include "editor/command_words.h"
#include "editor/lockout/lockout_sweep.h"
#include "editor/lockout/lockout_undo.h"
#include "editor/reports/drop_export.h"
#include "editor/reports/drop_stats.h"
#include "editor/run/about.h"
#include "editor/run/editor_run.h"
#include "editor/run/settings_lines.h"
#include "shell/step_runner.h"

namespace kestrum {
namespace {

// The settings lines, from line 16 on, read when the file has them.
constexpr int kOptionalConfigLines =
    bbs::SettingsLinesToRead(bbs::kKestrumConfigLines);
// The mode's switch, and /PREVIEW after /UNDO.
constexpr int16_t kWordLimit = 3;

// The words that may follow the configuration file's name.
constexpr std::string_view kModes[] = {"/LOCKOUT", "/PREVIEW", "/EXPORT",
                                       "/STATS", "/UNDO"};
constexpr std::string_view kModeList =
    "/LOCKOUT, /PREVIEW, /EXPORT, /STATS and /UNDO [/PREVIEW] (kestrum --help)";

// A word after the configuration file's name that kestrum does not know
// passes as the command words say (the browser runs; /UNDO undoes for real),
// but standard error names it.
void WarnOfUnknownWords(shell::StepRunner& steps, const CommandWords& shown,
                        const CommandWords& typed) {
  const std::string& mode = shown.Slot(2);
  if (mode.empty()) return;
  if (std::find(std::begin(kModes), std::end(kModes), mode) ==
      std::end(kModes)) {
    steps.Warn("unknown word '" + typed.Slot(2) +
               "' after the configuration file, so the browser runs; the "
               "words are " +
               std::string(kModeList));
  } else if (mode == "/UNDO" && !shown.Slot(3).empty() &&
             shown.Slot(3) != "/PREVIEW") {
    steps.Warn("unknown word '" + typed.Slot(3) +
               "' after /UNDO, so the undo runs; the words are " +
               std::string(kModeList));
  }
}

// The mode that the command words choose, after the configuration.
void RunMode(shell::StepRunner& steps, const dos::CommandTail& tail,
             std::ostream& data) {
  if (tail.shown.empty()) {
    ShowUsage(steps.console(), KestrumAbout().banner);
    return;
  }
  CommandWords shown = SplitCommandTail(tail.shown, kWordLimit);
  CommandWords typed = SplitCommandTail(tail.typed, kWordLimit);
  WarnOfUnknownWords(steps, shown, typed);
  EditorRun run(
      steps,
      shell::ReadConfigurationFile(
          steps, typed.Slot(1), shown.Slot(1), bbs::kKestrumConfigLines,
          shell::ConfigClose::kFails, kOptionalConfigLines),
      std::string(typed.Slot(1)));
  WarnOfSettingsLines(run);
  const std::string& mode = shown.Slot(2);
  if (mode == "/LOCKOUT") {
    LockoutSweep(run);
  } else if (mode == "/PREVIEW") {
    LockoutSweep(run, SweepWrites::kNothing);
  } else if (mode == "/EXPORT") {
    ExportDropData(run, data);
  } else if (mode == "/STATS") {
    ShowDropStats(run);
  } else if (mode == "/UNDO") {
    UndoLastSweep(run, shown.Slot(3) == "/PREVIEW" ? SweepWrites::kNothing
                                                   : SweepWrites::kLockOut);
  } else {
    BrowseDropFile(run);
  }
}

}  // namespace

void ShowUsage(dos::Console& console, const shell::Banner& banner) {
  constexpr std::string_view kWhere[] = {
      "Where filename is the name of the configuration file and",
      "where /LOCKOUT is an optional switch to lock out abusers."};
  console.SetColour(dos::kBrightGreen, dos::kBlack);
  console.Clear();
  console.NewLine();
  shell::PrintUsageScreen(console, banner, "KESTRUM filename [/LOCKOUT]",
                          kWhere);
}

void RunKestrum(dos::Console& console, const dos::CommandTail& tail,
                std::ostream& diagnostics, std::ostream& data) {
  shell::StepRunner steps("kestrum", kMessages, console, diagnostics);
  steps.Run([&] {
    try {
      RunMode(steps, tail, data);
    } catch (...) {
      // What was exported goes out before the failure's message.
      data.flush();
      throw;
    }
    data.flush();
  });
  // The finish step: every file of the run is closed and the browser's
  // console is gone by now; colours stay as they are. The failure's detail
  // goes to standard error.
  steps.Finish();
}

}  // namespace kestrum
