// Kestrum's record browser driven by arbitrary terminal bytes (through the
// key decoder) on the screen model, over a small drop data file and user file:
// the banner, the rule and the key help are never overwritten, the browser
// only stops when the keys run out, and the files change only as the editing
// keys may change them: whole records, drop records holding names, dates and
// times of the known forms, user records changed in BbsLockedOut alone.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/drop_file.h"
#include "editor/browser/browser.h"
#include "editor/run/editor_run.h"
#include "platform/base/text.h"
#include "platform/failure.h"
#include "terminal/key_decoder.h"
#include "terminal/screen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bbs_files.h"
#include "tests/support/scripted_keyboard.h"

namespace {

using fuzz::Check;
using testing_support::BbsUser;
using testing_support::DropEntry;

const std::vector<DropEntry> kDrops = {
    {.name = "John Smith", .count = 3},
    {.name = "Ann Other",
     .date = "00/00/00",
     .time = "00:00:00 am",
     .count = -2,
     .call_waiting = 1},
    {.name = "Nobody Known", .time = " 12:30:00 pm", .count = 40}};
const std::vector<BbsUser> kUsers = {
    {.name = "JOHN SMITH", .password = "SECRET", .seed = 2},
    {.name = "ann other", .locked_out = 1, .seed = 3},
    {.name = "Carol Third", .seed = 4}};

struct Outcome {
  term::Screen screen;
  std::string drops;
  std::string users;
};

Outcome Browse(const std::string& drops, const std::vector<std::string>& keys) {
  fuzz::MemoryFile drop_file(drops);
  fuzz::MemoryFile user_file(testing_support::BbsUsersFile(kUsers));
  Outcome outcome;
  std::ostringstream diagnostics;
  shell::StepRunner steps("kestrum", kestrum::kMessages, outcome.screen,
                          diagnostics);
  kestrum::EditorRun run(steps, drop_file.path(), user_file.path());
  run.SetErrorTag(shell::ErrorTag::kConfigurationError);
  testing_support::ScriptedKeyboard keyboard(keys);
  bool ended = false;
  bool escaped = false;
  try {
    kestrum::RunBrowser(run, outcome.screen, keyboard);
    escaped = true;
  } catch (const testing_support::ScriptedKeyboard::ScriptEnded&) {
    ended = true;
  }
  Check(ended != escaped, "the browser ends by ESC or when the keys run out");
  if (escaped) {
    // ESC leaves the whole screen cleared; nothing is checked on it.
    outcome.screen = term::Screen();
  }
  outcome.drops = drop_file.Contents();
  outcome.users = user_file.Contents();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool empty_file = data[0] & 1;
  const std::string drops =
      empty_file ? std::string() : testing_support::DropFileBytes(kDrops);

  std::vector<std::string> keys;
  term::KeyDecoder decoder;
  for (size_t i = 1; i < size; ++i) decoder.Feed(data[i], keys);
  decoder.Timeout(keys);

  static const Outcome reference =
      Browse(testing_support::DropFileBytes(kDrops), {});
  Outcome outcome = Browse(drops, keys);

  bool escaped = outcome.screen.cells() == term::Screen().cells();
  if (!escaped) {
    for (int row : {1, 2, 3, 4, 5, 20, 21, 25}) {
      Check(
          outcome.screen.cells()[row - 1] == reference.screen.cells()[row - 1],
          "the rows outside the two bands are never written over");
    }
  }

  // The drop data file: the same records, or on an empty file one record
  // made by an editing key.
  Check(outcome.drops.size() == drops.size() ||
            (empty_file && outcome.drops.size() == 60),
        "records are written whole, and only an empty file gains one");
  std::set<std::string> names;
  for (const DropEntry& entry : kDrops) names.insert(entry.name);
  for (const BbsUser& user : kUsers) names.insert(user.name);
  for (size_t at = 0; at < outcome.drops.size(); at += 60) {
    bbs::DropRecord now = bbs::DropRecord::FromBytes(
        std::string_view(outcome.drops).substr(at, 60));
    bbs::DropRecord old =
        at < drops.size()
            ? bbs::DropRecord::FromBytes(std::string_view(drops).substr(at, 60))
            : bbs::DropRecord();
    std::string name(base::TrimView(now.UserName()));
    Check(now.UserName() == old.UserName() || names.count(name) > 0,
          "a name is the record's own or a BBS user's");
    Check(now.DropDate() == old.DropDate() || now.DropDate() == "00/00/00  ",
          "a date is the record's own or the reset date");
    std::string trimmed(base::TrimView(old.DropTime()));
    Check(now.DropTime() == old.DropTime() ||
              now.DropTime() == base::FitToWidth(trimmed, 12) ||
              now.DropTime() == "00:00:00 am ",
          "a time is the record's own, left-aligned, or the reset time");
    Check(now.LockedOut() == old.LockedOut(), "LockedOut is never touched");
    Check(now.CallWaiting() == old.CallWaiting() || now.CallWaiting() == 0 ||
              now.CallWaiting() == 1,
          "call waiting is kept, set or cleared");
  }

  // The user file: BbsLockedOut (bytes 147 and 148) alone changes.
  const std::string users = testing_support::BbsUsersFile(kUsers);
  Check(outcome.users.size() == users.size(), "the user file keeps its size");
  for (size_t i = 0; i < users.size(); ++i) {
    size_t at = i % 256;
    if (at == 147 || at == 148) continue;
    Check(outcome.users[i] == users[i], "only BbsLockedOut changes");
  }
  for (size_t at = 147; at < users.size(); at += 256) {
    int16_t value = static_cast<int16_t>(
        static_cast<uint8_t>(outcome.users[at]) |
        (static_cast<uint8_t>(outcome.users[at + 1]) << 8));
    int16_t old =
        static_cast<int16_t>(static_cast<uint8_t>(users[at]) |
                             (static_cast<uint8_t>(users[at + 1]) << 8));
    Check(value == old || value == 0 || value == 1, "locked out is 0 or 1");
  }
  return 0;
}
