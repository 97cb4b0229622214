#include "editor/kestrum_run.h"

#include <ostream>

#include "common/config.h"
#include "common/settings.h"
#include "editor/about.h"
#include "editor/browser.h"
#include "editor/command_words.h"
#include "editor/drop_export.h"
#include "editor/drop_stats.h"
#include "editor/editor_run.h"
#include "editor/lockout_sweep.h"
#include "editor/lockout_undo.h"
#include "editor/settings_lines.h"
#include "shell/step_runner.h"

namespace kestrum {
namespace {

// The settings lines, from line 16 on, read when the file has them.
constexpr int kOptionalConfigLines =
    bbs::SettingsLinesToRead(bbs::kKestrumConfigLines);
// The mode's switch, and /PREVIEW after /UNDO.
constexpr int16_t kWordLimit = 3;

// The mode that the command words choose, after the configuration.
void RunMode(shell::StepRunner& steps, const dos::CommandTail& tail,
             std::ostream& data) {
  if (tail.shown.empty()) {
    ShowUsage(steps.console(), KestrumAbout().banner);
    return;
  }
  CommandWords shown = SplitCommandTail(tail.shown, kWordLimit);
  CommandWords typed = SplitCommandTail(tail.typed, kWordLimit);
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
