#include "editor/kestrum_run.h"

#include <exception>

#include "common/config.h"
#include "common/line_reader.h"
#include "editor/browser.h"
#include "editor/command_words.h"
#include "editor/editor_run.h"
#include "editor/error_handler.h"
#include "editor/lockout_sweep.h"
#include "platform/base/text.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"

namespace kestrum {
namespace {

constexpr int kConfigLines = 15;
constexpr int16_t kWordLimit = 2;

void ReadEditorConfig(EditorRun& run) {
  run.SetErrorTag(kTagNoConfig);
  dos::SharedFile file = dos::SharedFile::Open(
      dos::HostPath(run.config_name_typed), dos::OpenMode::kReadExisting);
  run.SetErrorTag(kTagConfigurationError);
  bbs::FileSource source(file);
  bbs::LineReader reader(source);
  run.config = bbs::ReadConfig(reader, kConfigLines);
  file.Close();

  run.data_file = bbs::Trim(run.config.DataFile());
  run.config.SetLine(13, run.data_file);
  run.users_path = run.config.BbsDir() + std::string(kUsersFileTail);
}

void Run(EditorRun& run, const dos::CommandTail& tail) {
  if (tail.shown.empty()) {
    ShowUsage(run.console(), run.banner);
    return;
  }
  CommandWords shown = SplitCommandTail(tail.shown, kWordLimit);
  CommandWords typed = SplitCommandTail(tail.typed, kWordLimit);
  run.config_name_shown = shown.Slot(1);
  run.config_name_typed = typed.Slot(1);
  run.mode_word = shown.Slot(2);

  ReadEditorConfig(run);
  if (run.mode_word == "/LOCKOUT") {
    LockoutSweep(run);
  } else {
    BrowseDropFile(run);
  }
}

}  // namespace

void ShowUsage(dos::Console& console, const Banner& banner) {
  console.SetColour(dos::kBrightGreen, dos::kBlack);
  console.Clear();
  console.NewLine();
  console.PrintLine(banner.line1);
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  console.PrintLine(banner.line2);
  console.PrintLine(banner.notice);
  console.NewLine();
  console.SetColour(dos::kBrightGreen, dos::kBlack);
  console.Print("Usage: ");
  console.SetColour(dos::kYellow, dos::kBlack);
  console.PrintLine("KESTRUM filename [/LOCKOUT]");
  console.NewLine();
  console.SetColour(dos::kBrightBlue, dos::kBlack);
  console.PrintLine("Where filename is the name of the configuration file and");
  console.PrintLine("where /LOCKOUT is an optional switch to lock out abusers.");
}

void RunKestrum(dos::Console& console, const dos::CommandTail& tail) {
  EditorRun run(console);
  try {
    Run(run, tail);
  } catch (const std::exception&) {
    ShowErrorMessage(run);
  } catch (...) {
    ShowErrorMessage(run);
  }
  // The finish step: every file of the run is closed by now; the run, and
  // a console a mode installed with it, ends here. Colours stay as they are.
}

}  // namespace kestrum
