#include "editor/browser/browser.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/browser/edit_keys.h"
#include "editor/browser/jump_keys.h"
#include "editor/browser/lockout_history.h"
#include "editor/lockout/lockout_journal.h"
#include "gtest/gtest.h"
#include "platform/base/text.h"
#include "shell/step_runner.h"
#include "terminal/key_decoder.h"
#include "tests/support/bbs_files.h"
#include "tests/support/browser_records.h"
#include "tests/support/diagnostics.h"
#include "tests/support/lock_holder.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/scripted_keyboard.h"

namespace kestrum {
namespace {

using testing_support::BbsUser;
using testing_support::BbsUserBytes;
using testing_support::BbsUsersFile;
using testing_support::DropEntry;
using testing_support::DropFileBytes;
using testing_support::DropRecordBytes;
using testing_support::JohnRows;
using testing_support::kJohn;
using testing_support::kJohnDrop;
using testing_support::kMary;
using testing_support::kMaryDrop;
using testing_support::kNobodyDrop;
using testing_support::MaryRows;
using testing_support::NobodyRows;
using testing_support::ScopedTempDir;
using testing_support::ScriptedKeyboard;

const std::string kPgUp = term::ExtendedKey(term::kScanPgUp);
const std::string kPgDn = term::ExtendedKey(term::kScanPgDn);
const std::string kEsc = "\x1b";
const std::string kUp = term::ExtendedKey(term::kScanUp);
const std::string kDown = term::ExtendedKey(term::kScanDown);
const std::string kHome = term::ExtendedKey(term::kScanHome);
const std::string kEnd = term::ExtendedKey(term::kScanEnd);
const std::string kF1 = term::ExtendedKey(term::kScanF1);

// The browser on a screen model, with scripted keys and files in a temporary
// directory. Each key's moment is a snapshot of the screen as it was when
// the browser asked for that key.
class KestrumBrowser : public ::testing::Test {
 protected:
  KestrumBrowser() {
    run_.SetErrorTag(shell::ErrorTag::kConfigurationError);
    keys_.before_read = [this](size_t read) {
      if (read == snapshots_.size()) snapshots_.push_back(screen_);
      if (auto it = actions_.find(read); it != actions_.end()) it->second();
    };
  }

  void WriteFiles(const std::vector<DropEntry>& drops,
                  const std::vector<BbsUser>& users) {
    dir_.WriteFile("DROP.DAT", DropFileBytes(drops));
    dir_.WriteFile("USERS.DAT", BbsUsersFile(users));
  }
  std::string Drops() const { return dir_.ReadFile("DROP.DAT"); }
  // A configuration of the BBS in the temporary directory whose line 16 is
  // `line16` (the lockout journal's setting), its lines 2 to 12, 14 and 15
  // empty.
  bbs::Config JournalConfig(const std::string& line16) const {
    std::vector<std::string> lines(16);
    lines[0] = dir_.path();
    lines[12] = dir_.Path("DROP.DAT");
    lines[15] = line16;
    return bbs::Config(lines);
  }
  std::string Users() const { return dir_.ReadFile("USERS.DAT"); }

  void Run() { RunBrowser(run_, screen_, keys_); }

  // Row `row` of the screen when key `key` (from 0) was asked for, without
  // trailing spaces.
  std::string RowAt(size_t key, int row) const {
    std::string text = snapshots_.at(key).RowText(row);
    for (char& c : text) {
      if (c == '\0') c = ' ';  // shown as a space
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  std::vector<std::string> RecordRows(size_t key) const {
    std::vector<std::string> rows;
    for (int row = 6; row <= 18; ++row) rows.push_back(RowAt(key, row));
    return rows;
  }

  ScopedTempDir dir_;
  term::Screen screen_;
  ScriptedKeyboard keys_;
  std::ostringstream diagnostics_;
  shell::StepRunner steps_{"kestrum", kMessages, screen_, diagnostics_};
  EditorRun run_{steps_, dir_.Path("DROP.DAT"), dir_.Path("USERS.DAT")};
  std::vector<term::Screen> snapshots_;
  std::map<size_t, std::function<void()>> actions_;
};

const std::vector<std::string> kJohnRows = JohnRows(1, 2);
const std::vector<std::string> kMaryRows = MaryRows(2, 2);

TEST_F(KestrumBrowser, DrawsTheScreen) {
  WriteFiles({kJohnDrop, kMaryDrop}, {kMary, kJohn});
  std::string drops = Drops();
  std::string users = Users();
  keys_.Press(kEsc);
  Run();

  const term::Screen& shown = snapshots_.at(0);
  EXPECT_EQ(shown.RowText(1).substr(24, 31), run_.banner().NameLine());
  EXPECT_EQ(shown.RowText(1).substr(0, 24), std::string(24, ' '));
  EXPECT_EQ(shown.RowText(2).substr(24, 31), run_.banner().title);
  int notice_column = (82 - static_cast<int>(run_.banner().notice.size())) / 2;
  EXPECT_EQ(RowAt(0, 3), std::string(notice_column - 1, ' ') +
                             std::string(run_.banner().notice));
  EXPECT_EQ(RowAt(0, 4), "");
  EXPECT_EQ(RowAt(0, 5), std::string(77, '~'));
  EXPECT_EQ(RecordRows(0), kJohnRows);
  EXPECT_EQ(RowAt(0, 19), "");
  EXPECT_EQ(RowAt(0, 20),
            "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit");
  EXPECT_EQ(RowAt(0, 21), kKeyLine);
  for (int row = 22; row <= 25; ++row) EXPECT_EQ(RowAt(0, row), "");

  // Colours: banner line 1 in 10, the rest of the frame in 15; markers
  // 15/10/15, labels 10, values 15, all on 0.
  EXPECT_EQ(shown.At(1, 25).foreground, dos::kBrightGreen);
  EXPECT_EQ(shown.At(2, 25).foreground, dos::kBrightWhite);
  EXPECT_EQ(shown.At(5, 1).foreground, dos::kBrightWhite);
  EXPECT_EQ(shown.At(20, 1).foreground, dos::kBrightWhite);
  for (int column = 1; column <= static_cast<int>(kKeyLine.size()); ++column) {
    EXPECT_EQ(shown.At(21, column).foreground, dos::kBrightWhite) << column;
  }
  EXPECT_EQ(shown.At(6, 1).foreground, dos::kBrightGreen);    // "Record: "
  EXPECT_EQ(shown.At(6, 9).foreground, dos::kBrightWhite);    // "1 of 2"
  EXPECT_EQ(shown.At(7, 1).foreground, dos::kBrightWhite);    // "<"
  EXPECT_EQ(shown.At(7, 2).foreground, dos::kBrightGreen);    // "A"
  EXPECT_EQ(shown.At(7, 3).foreground, dos::kBrightWhite);    // ">"
  EXPECT_EQ(shown.At(8, 2).foreground, dos::kBrightGreen);    // "*"
  EXPECT_EQ(shown.At(7, 5).foreground, dos::kBrightGreen);    // label
  EXPECT_EQ(shown.At(7, 22).foreground, dos::kBrightGreen);   // label's space
  EXPECT_EQ(shown.At(7, 23).foreground, dos::kBrightWhite);   // value
  EXPECT_EQ(shown.At(10, 22).foreground, dos::kBrightWhite);  // number's sign
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(shown.At(row, column).background, dos::kBlack);
    }
  }
  EXPECT_EQ(shown.cursor_row(), 19);
  EXPECT_EQ(shown.cursor_column(), 1);
  EXPECT_EQ(shown.foreground(), dos::kBrightWhite);
  EXPECT_EQ(shown.band_top(), 6);
  EXPECT_EQ(shown.band_bottom(), 19);

  // ESC: the whole screen cleared, the cursor home, colour 15 on 0, and
  // nothing written.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screen_.RowText(row), std::string(80, ' '));
  }
  EXPECT_EQ(screen_.cursor_row(), 1);
  EXPECT_EQ(screen_.cursor_column(), 1);
  EXPECT_EQ(screen_.foreground(), dos::kBrightWhite);
  EXPECT_EQ(screen_.background(), dos::kBlack);
  EXPECT_EQ(screen_.band_top(), 1);
  EXPECT_EQ(screen_.band_bottom(), 25);
  EXPECT_EQ(Drops(), drops);
  EXPECT_EQ(Users(), users);
}

TEST_F(KestrumBrowser, PagesWithWrapAroundAndTheCapitalIAndQ) {
  WriteFiles({kJohnDrop, kMaryDrop}, {kJohn, kMary});
  for (const std::string& key : {kPgDn, kPgDn, kPgUp, std::string("Q"),
                                 std::string("I"), std::string("I"), kEsc}) {
    keys_.Press(key);
  }
  Run();
  ASSERT_EQ(snapshots_.size(), 7u);
  EXPECT_EQ(RecordRows(0), kJohnRows);
  EXPECT_EQ(RecordRows(1), kMaryRows);  // PgDn
  EXPECT_EQ(RecordRows(2), kJohnRows);  // PgDn past the last: record 1
  EXPECT_EQ(RecordRows(3), kMaryRows);  // PgUp before the first: the last
  EXPECT_EQ(RecordRows(4), kJohnRows);  // Q pages like PgDn
  EXPECT_EQ(RecordRows(5), kMaryRows);  // I like PgUp
  EXPECT_EQ(RecordRows(6), kJohnRows);
}

TEST_F(KestrumBrowser, OtherKeysLeaveTheScreenAlone) {
  WriteFiles({kJohnDrop, kMaryDrop}, {kJohn, kMary});
  for (const std::string& key :
       {std::string("i"), std::string("q"), term::ExtendedKey(term::kScanLeft),
        term::ExtendedKey(term::kScanRight), term::ExtendedKey(term::kScanIns),
        term::ExtendedKey(65) /* F7: scan code 'A' */,
        term::ExtendedKey(63) /* F5: scan code '?' */,
        term::ExtendedKey(70) /* scan code 'F' */,
        term::ExtendedKey(103) /* scan code 'g' */, std::string("\r"),
        std::string("x"), kEsc}) {
    keys_.Press(key);
  }
  std::string drops = Drops();
  Run();
  for (size_t key = 1; key < snapshots_.size(); ++key) {
    EXPECT_EQ(snapshots_[key].cells(), snapshots_[0].cells()) << key;
  }
  EXPECT_EQ(Drops(), drops);
}

TEST_F(KestrumBrowser, RecordWithoutAUserShowsNoUserValues) {
  // Mary is the last record of the user file: a miss leaves her record in
  // the look-up, and none of it may show beside a stranger's drop.
  WriteFiles({kNobodyDrop}, {kJohn, kMary});
  keys_.Press("d");
  keys_.Press(kEsc);
  std::string users = Users();
  std::string drops = Drops();
  Run();
  const std::vector<std::string> expected = NobodyRows(1, 1);
  EXPECT_EQ(RecordRows(0), expected);
  // Key D without a user: says so, asks nothing, writes nothing.
  EXPECT_EQ(RowAt(1, 22), "");
  EXPECT_EQ(keys_.paused(), kMessagePause);
  EXPECT_EQ(Users(), users);
  EXPECT_EQ(Drops(), drops);
}

TEST_F(KestrumBrowser, EmptyDropFileStaysOnRecordOne) {
  // No drop file at all: it is created empty.
  dir_.WriteFile("USERS.DAT", BbsUsersFile({kJohn}));
  keys_.Press(kPgUp);
  keys_.Press(kPgDn);
  keys_.Press(kEsc);
  Run();
  EXPECT_TRUE(dir_.Exists("DROP.DAT"));
  EXPECT_EQ(Drops(), "");
  const std::vector<std::string> expected = {
      "Record: 1 of 0",          "<A> User Name.......:",
      "<*> User Alias......:",   "<*> User Password...:",
      "<*> Security Level..:",   "<*> City, State.....:",
      "<*> Phone Number....:",   "<*> Date Dropped....:",
      "<*> Time Dropped....:",   "<*> Node Dropped....: 0",
      "<B> Carriers Doppped: 0", "<C> Call Waiting....: No",
      "<D> Locked Out......:",
  };
  for (size_t key = 0; key < 3; ++key) EXPECT_EQ(RecordRows(key), expected);
}

TEST_F(KestrumBrowser, KeyBCreatesTheFirstRecordOfAnEmptyFile) {
  dir_.WriteFile("USERS.DAT", "");
  keys_.Type("B5\r");
  keys_.Press(kEsc);
  Run();
  bbs::DropRecord expected;  // zero bytes, as record 1 of an empty file reads
  expected.SetDropCount(5);
  EXPECT_EQ(Drops(), expected.bytes());
}

// The drop record `entry` as the editing keys write it: DropTime trimmed.
std::string WrittenDrop(DropEntry entry) {
  std::string time = entry.time;
  while (!time.empty() && time.front() == ' ') time.erase(0, 1);
  while (!time.empty() && time.back() == ' ') time.pop_back();
  entry.time = time;
  return DropRecordBytes(entry);
}

TEST_F(KestrumBrowser, KeyBSetsTheCount) {
  struct Case {
    const char* typed;
    bool written;
    int16_t count;
  };
  const Case cases[] = {
      {"9\r", true, 9},
      {"-4\r", true, -4},
      {"0\r", false, 0},
      {"\r", false, 0},
      {"2.5\r", true, 2},
      {"abc\r12\r", true, 12},
      {"40000\r7\r", true, 7},
      {"&H1F\r", true, 31},
      {"&h1f\r", true, 31},
      {"&O17\r", true, 15},
      {"&o17\r", true, 15},
      {"&17\r3\r", true, 3},  // "&" alone is no number: redo from start
      {"&\r3\r", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    WriteFiles({kJohnDrop, kMaryDrop}, {kJohn});
    std::string before = Drops();
    ScriptedKeyboard keys;
    keys.Press(kPgDn);
    keys.Type("b");
    keys.Type(c.typed);
    keys.Press(kEsc);
    RunBrowser(run_, screen_, keys);
    DropEntry mary = kMaryDrop;
    mary.count = c.count;
    std::string expected =
        c.written ? DropRecordBytes(kJohnDrop) + WrittenDrop(mary) : before;
    EXPECT_EQ(Drops(), expected);
  }
}

TEST_F(KestrumBrowser, KeyBAsksAgainInThePromptBand) {
  WriteFiles({kJohnDrop}, {kJohn});
  keys_.Type("B");
  keys_.Type("40000\r");
  keys_.Type("x\r");
  keys_.Type("-2\r");
  keys_.Press(kEsc);
  Run();
  // Snapshot n is the screen as key n is asked for: 0 "B", 1 to 5 the
  // digits, 6 Enter, 7 "x", 8 Enter, 9 "-". The band scrolls in its rows.
  EXPECT_EQ(RowAt(3, 22), "Enter number of carriers dropped: 40");
  EXPECT_EQ(RowAt(6, 22), "Enter number of carriers dropped: 40000");
  EXPECT_EQ(RowAt(7, 22), "Overflow");
  EXPECT_EQ(RowAt(7, 23), "Redo from start");
  EXPECT_EQ(RowAt(7, 24), "Enter number of carriers dropped:");
  EXPECT_EQ(RowAt(9, 22), "Enter number of carriers dropped: x");
  EXPECT_EQ(RowAt(9, 23), "Redo from start");
  EXPECT_EQ(RowAt(9, 24), "Enter number of carriers dropped:");
  EXPECT_EQ(RowAt(9, 21), kKeyLine);
  EXPECT_EQ(RowAt(9, 20),
            "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit");
  // After the key: the prompt band cleared and the record shown again.
  size_t last = snapshots_.size() - 1;
  EXPECT_EQ(RowAt(last, 21), kKeyLine);
  for (int row = 22; row <= 25; ++row) EXPECT_EQ(RowAt(last, row), "");
  EXPECT_EQ(RowAt(last, 16), "<B> Carriers Doppped:-2");
  EXPECT_EQ(snapshots_[last].band_top(), 6);
}

TEST_F(KestrumBrowser, KeyCSetsOrClearsTheMarkAndAlwaysWrites) {
  struct Case {
    const char* typed;
    int16_t stored;  // CallWaiting in the file before
    int16_t expected;
  };
  const Case cases[] = {
      {"y\r", 0, 1}, {"Yes please\r", 2, 1}, {"n\r", 1, 0},     {"N\r", 2, 0},
      {"x\r", 2, 2}, {"\r", 1, 1},           {"\"y\"\r", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DropEntry john = kJohnDrop;
    john.call_waiting = c.stored;
    WriteFiles({john}, {kJohn});
    ScriptedKeyboard keys;
    keys.Type("c");
    keys.Type(c.typed);
    keys.Press(kEsc);
    RunBrowser(run_, screen_, keys);
    john.call_waiting = c.expected;
    EXPECT_EQ(Drops(), WrittenDrop(john));
  }
}

TEST_F(KestrumBrowser, KeyAPutsTheBbsSpellingAndResetsTheFields) {
  BbsUser locked = kJohn;
  locked.locked_out = 1;
  WriteFiles({kNobodyDrop, kMaryDrop}, {kMary, locked});
  keys_.Type("a");
  keys_.Type("  john SMITH \r");
  keys_.Type("\r");  // an empty answer resets
  keys_.Press(kEsc);
  Run();
  DropEntry reset{.name = "John Smith",
                  .date = "00/00/00",
                  .time = "00:00:00 am",
                  .node = 0,
                  .count = 0,
                  .call_waiting = 0,
                  .locked_out = 0};
  EXPECT_EQ(Drops(), DropRecordBytes(reset) + DropRecordBytes(kMaryDrop));
  EXPECT_EQ(Users(), BbsUserBytes(kMary) + BbsUserBytes(kJohn));
  size_t last = snapshots_.size() - 1;
  EXPECT_EQ(RowAt(last, 7), "<A> User Name.......: John Smith");
  EXPECT_EQ(RowAt(last, 9), "<*> User Password...: ******");
  EXPECT_EQ(RowAt(last, 13), "<*> Date Dropped....: 00/00/00");
  EXPECT_EQ(RowAt(last, 18), "<D> Locked Out......: No");
}

TEST_F(KestrumBrowser, KeyAWithoutResetChangesOnlyTheName) {
  BbsUser locked = kJohn;
  locked.locked_out = 1;
  WriteFiles({kNobodyDrop}, {locked});
  std::string users = Users();
  // The user record is written back even so: its time stamp moves.
  const std::string users_path = dir_.Path("USERS.DAT");
  const timespec long_ago[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, users_path.c_str(), long_ago, 0), 0);
  keys_.Type("A\"John Smith\"\rnope\r");
  keys_.Press(kEsc);
  Run();
  DropEntry renamed = kNobodyDrop;
  renamed.name = "John Smith";
  EXPECT_EQ(Drops(), WrittenDrop(renamed));
  EXPECT_EQ(Users(), users);
  struct stat after {};
  ASSERT_EQ(stat(users_path.c_str(), &after), 0);
  EXPECT_NE(after.st_mtim.tv_sec, long_ago[1].tv_sec);
}

TEST_F(KestrumBrowser, KeyAWithAnUnknownOrEmptyNameWritesNothing) {
  for (const char* typed : {"Nobody\r", "   \r", "\"Smith, John\"\r"}) {
    SCOPED_TRACE(typed);
    WriteFiles({kJohnDrop}, {kJohn, kMary});
    std::string drops = Drops();
    std::string users = Users();
    ScriptedKeyboard keys;
    keys.Type("a");
    keys.Type(typed);
    keys.Press(kEsc);
    RunBrowser(run_, screen_, keys);
    bool empty = std::string_view(typed).starts_with(" ");
    EXPECT_EQ(keys.paused(),
              empty ? std::chrono::milliseconds(0) : kMessagePause);
    EXPECT_EQ(Drops(), drops);
    EXPECT_EQ(Users(), users);
  }
}

TEST_F(KestrumBrowser, KeyAMatchesNamesByTheLettersAToZOnly) {
  // Find folds the CP437 letters; key A keeps the BBS's rule: o-umlaut
  // (\x94) is not its capital (\x99) there.
  BbsUser oster = kMary;
  oster.name = "\x99STER";
  WriteFiles({kJohnDrop}, {kJohn, oster});
  keys_.Type("a\x94ster\r");
  keys_.Type("a\x99ster\r\r");
  keys_.Press(kEsc);
  Run();
  EXPECT_EQ(keys_.paused(), kMessagePause);  // one "Name Not Found."
  EXPECT_EQ(Drops().substr(0, 30), base::FitToWidth("\x99STER", 30));
}

// A scripted keyboard that keeps the prompt band as it stands when the
// browser pauses on a message: the rows of the last pause, and those of
// every pause one after the other.
struct PausingKeyboard : ScriptedKeyboard {
  explicit PausingKeyboard(const term::Screen& screen) : screen(screen) {}
  void Pause(std::chrono::milliseconds duration) override {
    for (int row = kPromptBandTop; row <= kPromptBandBottom; ++row) {
      last_band[row - kPromptBandTop] = screen.RowText(row);
      bands += last_band[row - kPromptBandTop] + "\n";
    }
    ScriptedKeyboard::Pause(duration);
  }

  const term::Screen& screen;
  std::string last_band[kPromptBandBottom - kPromptBandTop + 1];
  std::string bands;
};

TEST_F(KestrumBrowser, KeyASaysNameNotFound) {
  WriteFiles({kJohnDrop}, {kJohn});
  // The message stands in the cleared prompt band when the pause begins.
  PausingKeyboard keys(screen_);
  keys.Type("aNobody\r");
  keys.Press(kEsc);
  RunBrowser(run_, screen_, keys);
  EXPECT_EQ(base::TrimView(keys.last_band[0]), kNameNotFound);
}

TEST_F(KestrumBrowser, KeyDSetsTheUsersFlagOnly) {
  struct Case {
    const char* typed;
    int16_t stored;
    int16_t expected;
  };
  const Case cases[] = {
      {"Y\r", 0, 1},     {"yes\r", 0, 1}, {"n\r", 1, 0},
      {"maybe\r", 1, 1}, {"\r", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    BbsUser john = kJohn;
    john.locked_out = c.stored;
    WriteFiles({kJohnDrop}, {kMary, john});
    std::string drops = Drops();
    ScriptedKeyboard keys;
    keys.Type("D");
    keys.Type(c.typed);
    keys.Press(kEsc);
    RunBrowser(run_, screen_, keys);
    john.locked_out = c.expected;
    EXPECT_EQ(Users(), BbsUserBytes(kMary) + BbsUserBytes(john));
    EXPECT_EQ(Drops(), drops);
    EXPECT_EQ(screen_.RowText(18), std::string(80, ' '));  // cleared by ESC
  }
}

TEST_F(KestrumBrowser, KeyDShowsYesAfterLockingOut) {
  WriteFiles({kJohnDrop}, {kJohn});
  keys_.Type("dy\r");
  keys_.Press(kEsc);
  Run();
  EXPECT_EQ(RowAt(snapshots_.size() - 1, 18), "<D> Locked Out......: Yes");
}

// With configuration line 16 the browser tells on row 19 why a user is
// locked out, and keys A and D journal the flags they write.
TEST_F(KestrumBrowser, RowNineteenAndTheKeysFollowTheLockoutJournal) {
  EditorRun run(steps_, JournalConfig("DAYS = 2"));
  BbsUser john = kJohn;
  john.locked_out = 1;
  dir_.WriteFile("DROP.DAT", DropFileBytes({kJohnDrop}));
  dir_.WriteFile("MWORK/USERS.DAT", BbsUsersFile({kMary, john}));
  const std::string sweep =
      "2099-03-15 13:05:00\tsweep\t20990315-130500-7\t2\tJOHN SMITH\t5\t3"
      "\t0\t1\t2099-03-17 13:05:00\n";
  dir_.WriteFile("LOCKOUTS.JNL", sweep);
  keys_.Type("dy\r\r");           // key 0: the sweep's lockout shown
  keys_.Type("dn\r");             // key 4: the sysop's own, until unlocked
  keys_.Type("dn\r");             // key 7: unlocked; N again is no event
  keys_.Type("ajohn smith\r\r");  // key 10: a reset over flag 0 is none
  keys_.Press(kEsc);
  RunBrowser(run, screen_, keys_);
  const std::string indent(22, ' ');
  EXPECT_EQ(RowAt(0, 18), "<D> Locked Out......: Yes");
  EXPECT_EQ(RowAt(0, 19),
            indent + "Locked out until 03-17-2099 (5 drops, limit 3)");
  EXPECT_EQ(RowAt(4, 19).substr(0, 54),
            indent + "Locked out by the sysop (key D, ");
  EXPECT_EQ(RowAt(7, 18), "<D> Locked Out......: No");
  EXPECT_EQ(RowAt(7, 19), "");
  const std::vector<std::string> journal =
      testing_support::TextLines(dir_.ReadFile("LOCKOUTS.JNL"));
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0] + "\n", sweep);
  auto fields = [](const std::string& line) {
    return line.substr(line.find('\t') + 1);  // without the time
  };
  EXPECT_EQ(fields(journal[1]), "key-D\t-\t2\tJohn Smith\t3\t-\t1\t1\t-");
  EXPECT_EQ(fields(journal[2]), "key-D\t-\t2\tJohn Smith\t3\t-\t1\t0\t-");
  EXPECT_EQ(diagnostics_.str(), "");
}

TEST_F(KestrumBrowser, KeyAJournalsAResetThatUnlocks) {
  EditorRun run(steps_, JournalConfig("DAYS = 0"));
  BbsUser john = kJohn;
  john.locked_out = 1;
  dir_.WriteFile("DROP.DAT", DropFileBytes({kJohnDrop}));
  dir_.WriteFile("MWORK/USERS.DAT", BbsUsersFile({kMary, john}));
  keys_.Type("ajohn smith\rn\r");  // no reset: no event
  keys_.Type("ajohn smith\r\r");
  keys_.Press(kEsc);
  RunBrowser(run, screen_, keys_);
  const std::vector<std::string> journal =
      testing_support::TextLines(dir_.ReadFile("LOCKOUTS.JNL"));
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].substr(journal[0].find('\t') + 1),
            "key-A\t-\t2\tJohn Smith\t0\t-\t1\t0\t-");
  john.locked_out = 0;
  EXPECT_EQ(dir_.ReadFile("MWORK/USERS.DAT"), BbsUsersFile({kMary, john}));
}

// With the journal on, key D asks after Y for the days: a number ends the
// lockout that many days on, at local midnight; Enter or 0 never; a
// number below 0 is asked again; ESC there writes nothing.
TEST_F(KestrumBrowser, KeyDAsksForTheDaysWithTheJournalOn) {
  EditorRun run(steps_, JournalConfig("DAYS = 0"));
  struct Case {
    std::string typed;
    std::optional<int> days;  // nothing: no event
  };
  const Case cases[] = {
      {"dy\r2\r", 2},
      {"dY\r-1\r7\r", 7},  // "Redo from start", then 7
      {"dy\r\r", std::nullopt},
      {"dy\r0\r", std::nullopt},
      {"dy\r3\x1b", std::nullopt},  // ESC at the days
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dir_.WriteFile("DROP.DAT", DropFileBytes({kJohnDrop}));
    dir_.WriteFile("MWORK/USERS.DAT", BbsUsersFile({kMary, kJohn}));
    dir_.WriteFile("LOCKOUTS.JNL", "");
    ScriptedKeyboard keys;
    keys.Type(c.typed);
    keys.Press(kEsc);
    std::vector<std::string> prompts;
    keys.before_read = [&](size_t) { prompts.push_back(screen_.RowText(23)); };
    RunBrowser(run, screen_, keys);
    const bool escaped = c.typed.back() == '\x1b';
    BbsUser john = kJohn;
    john.locked_out = escaped ? 0 : 1;
    EXPECT_EQ(dir_.ReadFile("MWORK/USERS.DAT"), BbsUsersFile({kMary, john}));
    EXPECT_NE(std::find_if(prompts.begin(), prompts.end(),
                           [](const std::string& row) {
                             return row.starts_with(kDaysPrompt);
                           }),
              prompts.end());
    const std::vector<std::string> journal =
        testing_support::TextLines(dir_.ReadFile("LOCKOUTS.JNL"));
    if (escaped) {
      EXPECT_TRUE(journal.empty());
      continue;
    }
    ASSERT_EQ(journal.size(), 1u);
    std::optional<JournalEvent> event = ParseJournalLine(journal[0]);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->source, JournalSource::kKeyD);
    EXPECT_EQ(event->after, 1);
    EXPECT_EQ(event->expiry, c.days ? std::optional<int64_t>(
                                          SuspensionEnd(event->time, *c.days))
                                    : std::nullopt);
  }
  // N asks no days.
  BbsUser john = kJohn;
  john.locked_out = 1;
  dir_.WriteFile("MWORK/USERS.DAT", BbsUsersFile({kMary, john}));
  keys_.Type("dn\r");
  keys_.Press(kEsc);
  RunBrowser(run, screen_, keys_);
  EXPECT_EQ(dir_.ReadFile("MWORK/USERS.DAT"), BbsUsersFile({kMary, kJohn}));
  EXPECT_EQ(diagnostics_.str(), "");
}

// Key H shows the journal's events of the record's user, newest first, in
// the list's layout, and ESC goes back to the record; without the journal
// it says so in the prompt band and writes nothing.
TEST_F(KestrumBrowser, KeyHShowsTheUsersHistory) {
  EditorRun run(steps_, JournalConfig("DAYS = 2"));
  dir_.WriteFile("DROP.DAT", DropFileBytes({kJohnDrop, kMaryDrop}));
  dir_.WriteFile("MWORK/USERS.DAT", BbsUsersFile({kMary, kJohn}));
  std::string journal;
  for (int day = 10; day <= 22; ++day) {
    journal += "2099-03-" + std::to_string(day) +
               " 10:00:00\tkey-D\t-\t2\tJohn Smith\t3\t-\t" +
               std::to_string(day % 2) + "\t" + std::to_string(1 - day % 2) +
               "\t-\n";
  }
  journal +=
      "2099-03-23 10:00:00\tsweep\t20990323-100000-7\t1\tMary Jones\t5\t3"
      "\t0\t1\t2099-03-25 00:00:00\n";
  dir_.WriteFile("LOCKOUTS.JNL", journal);
  const std::string users = dir_.ReadFile("MWORK/USERS.DAT");
  keys_.Press("h");    // key 0: John's record
  keys_.Press(kDown);  // key 1: his 13 events, the newest under the bar
  keys_.Press(kEnd);   // key 2
  keys_.Press(kEsc);   // key 3: the last page
  keys_.Press(kDown);  // key 4: John's record again
  keys_.Press("H");    // key 5: Mary's
  keys_.Press(kEsc);   // key 6
  keys_.Press(kEsc);   // key 7
  RunBrowser(run, screen_, keys_);
  EXPECT_EQ(RowAt(0, 21), kJournalKeyLine);
  EXPECT_EQ(RowAt(1, 6), "Lockout history, newest first: JOHN SMITH  1 of 13");
  EXPECT_EQ(RowAt(1, 7), HistoryTitleRow());
  EXPECT_EQ(RowAt(1, 8),
            ">03-22-2099 10:00:00 Locked out  key D       3     - unlocked");
  EXPECT_EQ(RowAt(1, 9),
            " 03-21-2099 10:00:00 Released    key D       3     - -");
  EXPECT_EQ(RowAt(1, 18).substr(0, 11), " 03-12-2099");
  EXPECT_EQ(RowAt(1, 19), kHistoryKeys);
  EXPECT_EQ(snapshots_[1].At(8, 1).background, 1);
  EXPECT_EQ(RowAt(2, 8).substr(0, 11), " 03-22-2099");
  EXPECT_EQ(RowAt(2, 9).substr(0, 11), ">03-21-2099");
  EXPECT_EQ(RowAt(3, 6), "Lockout history, newest first: JOHN SMITH  13 of 13");
  EXPECT_EQ(RowAt(3, 8).substr(0, 11), " 03-20-2099");
  EXPECT_EQ(RowAt(3, 18).substr(0, 11), ">03-10-2099");
  EXPECT_EQ(RecordRows(4), JohnRows(1, 2));
  EXPECT_EQ(RowAt(4, 21), kJournalKeyLine);
  EXPECT_EQ(RowAt(6, 6), "Lockout history, newest first: Mary Jones  1 of 1");
  EXPECT_EQ(RowAt(6, 8),
            ">03-23-2099 10:00:00 Locked out  sweep       5     3 03-25-2099");
  EXPECT_EQ(RowAt(6, 9), "");
  EXPECT_EQ(dir_.ReadFile("MWORK/USERS.DAT"), users);
  EXPECT_EQ(dir_.ReadFile("LOCKOUTS.JNL"), journal);
  EXPECT_EQ(diagnostics_.str(), "");

  // A user with no events; then the journal off.
  dir_.WriteFile("LOCKOUTS.JNL", "");
  snapshots_.clear();
  ScriptedKeyboard none;
  none.Type("h");
  none.Press(kEsc);
  none.Press(kEsc);
  none.before_read = [&](size_t) { snapshots_.push_back(screen_); };
  RunBrowser(run, screen_, none);
  EXPECT_EQ(RowAt(1, 6), "Lockout history, newest first: JOHN SMITH");
  EXPECT_EQ(RowAt(1, 8), kHistoryEmpty);

  WriteFiles({kJohnDrop, kMaryDrop}, {kJohn, kMary});
  std::filesystem::remove(dir_.Path("LOCKOUTS.JNL"));
  const std::string drops = Drops();
  const std::string off_users = Users();
  ScriptedKeyboard off;
  off.Press("h");
  off.Press(kEsc);
  std::string message;
  term::Screen before;
  term::Screen after;
  off.before_read = [&](size_t read) {
    (read == 0 ? before : after) = screen_;
  };
  off.before_pause = [&] { message = screen_.RowText(22); };
  RunBrowser(run_, screen_, off);
  EXPECT_EQ(message.substr(0, kHistoryOff.size()), kHistoryOff);
  EXPECT_EQ(before.RowText(21), after.RowText(21));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(after.RowText(row), before.RowText(row)) << row;
  }
  EXPECT_EQ(after.RowText(21).substr(0, kKeyLine.size()), kKeyLine);
  EXPECT_EQ(Drops(), drops);
  EXPECT_EQ(Users(), off_users);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("LOCKOUTS.JNL")));
}

TEST_F(KestrumBrowser, EditingKeysKeepADropCountedMeanwhile) {
  // While the sysop answers, the notifier counts a drop for the record on
  // screen and stamps it: the key's write keeps that and changes only its
  // own field.
  DropEntry counted = kJohnDrop;
  counted.count = 4;
  counted.date = "03-17-2026";
  counted.time = " 1:05:00 pm";
  counted.node = 3;
  counted.call_waiting = 0;
  for (const char* typed : {"cy\r", "c\r"}) {
    SCOPED_TRACE(typed);
    DropEntry john = kJohnDrop;
    john.call_waiting = 1;
    WriteFiles({john}, {kJohn});
    ScriptedKeyboard keys;
    keys.before_read = [&](size_t read) {
      if (read == 1) dir_.WriteFile("DROP.DAT", DropRecordBytes(counted));
    };
    keys.Type(typed);
    keys.Press(kEsc);
    RunBrowser(run_, screen_, keys);
    DropEntry expected = counted;
    expected.call_waiting = std::string_view(typed) == "cy\r" ? 1 : 0;
    EXPECT_EQ(Drops(), WrittenDrop(expected));
  }
  // Key B likewise keeps the new stamp and sets only the count.
  WriteFiles({kJohnDrop}, {kJohn});
  ScriptedKeyboard keys;
  keys.before_read = [&](size_t read) {
    if (read == 1) dir_.WriteFile("DROP.DAT", DropRecordBytes(counted));
  };
  keys.Type("b9\r");
  keys.Press(kEsc);
  RunBrowser(run_, screen_, keys);
  DropEntry expected = counted;
  expected.count = 9;
  EXPECT_EQ(Drops(), WrittenDrop(expected));
}

TEST_F(KestrumBrowser, UserRecordChangedMeanwhileIsNotWritten) {
  // The BBS puts another user at John's record number while the sysop
  // answers the last question: the key writes neither file.
  struct Case {
    const char* typed;
    size_t change_at;  // keys read when the user file changes
  };
  for (const Case& c : {Case{"dy\r", 1}, Case{"aJohn Smith\ry\r", 12},
                        Case{"aJohn Smith\rn\r", 12}}) {
    SCOPED_TRACE(c.typed);
    WriteFiles({kJohnDrop}, {kJohn, kMary});
    const std::string drops = Drops();
    const std::string changed = BbsUsersFile({kMary, kMary});
    PausingKeyboard keys(screen_);
    keys.before_read = [&](size_t read) {
      if (read == c.change_at) dir_.WriteFile("USERS.DAT", changed);
    };
    keys.Type(c.typed);
    keys.Press(kEsc);
    RunBrowser(run_, screen_, keys);
    EXPECT_EQ(Users(), changed);
    EXPECT_EQ(Drops(), drops);
    EXPECT_EQ(base::TrimView(keys.last_band[1]), kUserRecordChanged);
  }
}

// Another process holds the drop data file's lock and never lets go: each
// key that writes the drop record waits at most kDropLockWait, then says so
// in the prompt band and writes neither file.
TEST_F(KestrumBrowser, DropDataLockHeldElsewhereWritesNothing) {
  for (const char* typed : {"b9\r", "cy\r", "aJohn Smith\ry\r"}) {
    SCOPED_TRACE(typed);
    WriteFiles({kJohnDrop}, {kJohn, kMary});
    const std::string drops = Drops();
    const std::string users = Users();
    PausingKeyboard keys(screen_);
    keys.Type(typed);
    keys.Press(kEsc);
    testing_support::LockHolder holder(dir_.Path("DROP.DAT"));
    const auto start = std::chrono::steady_clock::now();
    RunBrowser(run_, screen_, keys);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(keys.bands.find(kDropDataInUse), std::string::npos) << keys.bands;
    EXPECT_EQ(keys.paused(), kMessagePause);
    EXPECT_EQ(Drops(), drops);
    EXPECT_EQ(Users(), users);
    EXPECT_GE(waited, kDropLockWait);
    EXPECT_LT(waited, std::chrono::seconds(30));
  }
}

// The BBS holds the user's record locked (as a DOS BBS under dosemu2 does
// while it rewrites it) and never lets go: keys A and D wait at most
// kKeyRecordWait, then say so in the prompt band and write neither file.
TEST_F(KestrumBrowser, UserRecordLockHeldByTheBbsWritesNothing) {
  for (const char* typed : {"dy\r", "aJohn Smith\ry\r"}) {
    SCOPED_TRACE(typed);
    WriteFiles({kJohnDrop}, {kJohn, kMary});
    const std::string drops = Drops();
    const std::string users = Users();
    PausingKeyboard keys(screen_);
    keys.Type(typed);
    keys.Press(kEsc);
    testing_support::LockHolder bbs(
        dir_.Path("USERS.DAT"), testing_support::LockHolder::kForever,
        testing_support::LockHolder::Kind::kOpenFile, 0, kBbsUserRecordSize);
    const auto start = std::chrono::steady_clock::now();
    RunBrowser(run_, screen_, keys);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(keys.bands.find(kUserRecordInUse), std::string::npos)
        << keys.bands;
    EXPECT_EQ(keys.paused(), kMessagePause);
    EXPECT_EQ(Drops(), drops);
    EXPECT_EQ(Users(), users);
    EXPECT_GE(waited, kKeyRecordWait);
  }
}

TEST_F(KestrumBrowser, FailureMessageLandsInTheBandInForce) {
  dir_.WriteFile("DROP.DAT", DropFileBytes({kJohnDrop}));
  dir_.MakeDir("USERS.DAT");  // a directory: the user file does not open
  keys_.Press(kEsc);
  EXPECT_EQ(steps_.RunOn(screen_, [this] { Run(); }), shell::Next::kFinish);
  EXPECT_EQ(run_.steps().tag(), shell::ErrorTag::kNoUsersDat);
  EXPECT_EQ(screen_.RowText(6).substr(0, 17), "File Not Found - ");
  EXPECT_EQ(screen_.At(6, 1).foreground, dos::kBrightRed);
  EXPECT_EQ(screen_.RowText(20).substr(0, 6), "<PGDN>");
  EXPECT_EQ(screen_.cursor_row(), 7);
}

TEST_F(KestrumBrowser, MissingDataDirectoryFailsUnderConfigurationError) {
  EditorRun run(steps_, dir_.Path("NO/SUCH/DIR/DROP.DAT"),
                dir_.Path("USERS.DAT"));
  keys_.Press(kEsc);
  EXPECT_THROW(RunBrowser(run, screen_, keys_), std::exception);
  EXPECT_EQ(run.steps().tag(), shell::ErrorTag::kConfigurationError);
  EXPECT_FALSE(dir_.Exists("USERS.DAT"));
}

// What one run of keys left: the record line after each key, the message in
// the prompt band at each pause, and whether the files stayed as they were.
struct KeysSeen {
  std::vector<std::string> record_lines;  // row 6 as each key is asked for
  std::vector<std::string> messages;      // row 22 at each pause
  bool files_unchanged = false;
};

// Presses `keys` then ESC on the browser over `drops` (the users John and
// Mary); a key of more than one character that is no extended key is typed
// one character at a time.
KeysSeen PressKeys(EditorRun& run, term::Screen& screen, ScopedTempDir& dir,
                   const std::vector<DropEntry>& drops,
                   const std::vector<std::string>& keys) {
  dir.WriteFile("DROP.DAT", DropFileBytes(drops));
  dir.WriteFile("USERS.DAT", BbsUsersFile({kJohn, kMary}));
  const std::string before = dir.ReadFile("DROP.DAT");
  const std::string users = dir.ReadFile("USERS.DAT");
  KeysSeen seen;
  ScriptedKeyboard keyboard;
  for (const std::string& key : keys) {
    if (key.size() > 1 && key[0] != '\0') {
      keyboard.Type(key);
    } else {
      keyboard.Press(key);
    }
  }
  keyboard.Press(kEsc);
  keyboard.before_read = [&](size_t) {
    seen.record_lines.push_back(base::Trim(screen.RowText(6)));
  };
  keyboard.before_pause = [&] {
    seen.messages.push_back(base::Trim(screen.RowText(22)));
  };
  RunBrowser(run, screen, keyboard);
  seen.files_unchanged =
      dir.ReadFile("DROP.DAT") == before && dir.ReadFile("USERS.DAT") == users;
  return seen;
}

std::vector<DropEntry> Named(const std::vector<std::string>& names) {
  std::vector<DropEntry> drops;
  for (const std::string& name : names) drops.push_back({.name = name});
  return drops;
}

TEST_F(KestrumBrowser, KeyFFindsTheNextUserHoldingTheAnswer) {
  const std::vector<DropEntry> five =
      Named({"JOHN SMITH", "Mary Jones", "  Ann Smithers", "Bob   ", "Nobody"});
  struct Case {
    const char* what;
    std::vector<DropEntry> drops;
    std::vector<std::string> keys;
    std::string record;  // the record line in the end
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"any case, part of the name, after the one on screen",
       five,
       {"fsmith\r"},
       "Record: 3 of 5",
       {}},
      {"the answer in capitals", five, {"Fjones\r"}, "Record: 2 of 5", {}},
      {"an empty answer repeats; the search wraps to record 1",
       five,
       {"fSMITH\r", "f\r"},
       "Record: 1 of 5",
       {}},
      {"a repeat goes on from where the last one stopped",
       five,
       {"fsmith\r", "f\r", "F\r"},
       "Record: 3 of 5",
       {}},
      {"the record on screen is found last",
       five,
       {kDown, "fjones\r"},
       "Record: 2 of 5",
       {}},
      {"names are trimmed before the search",
       five,
       {"f\" ann\"\r"},
       "Record: 1 of 5",
       {"Not Found."}},
      {"inner spaces count", five, {"f\"Ann Smith\"\r"}, "Record: 3 of 5", {}},
      {"no match: the record stays",
       five,
       {kDown, "fzed\r"},
       "Record: 2 of 5",
       {"Not Found."}},
      {"a failed answer is repeated too",
       five,
       {"fzed\r", "f\r"},
       "Record: 1 of 5",
       {"Not Found.", "Not Found."}},
      {"an empty answer before any search does nothing",
       five,
       {"f\r"},
       "Record: 1 of 5",
       {}},
      {"a comma is asked again",
       five,
       {"fbob, x\r\"obo\"\r"},
       "Record: 5 of 5",
       {}},
      {"an empty file", {}, {"fjohn\r"}, "Record: 1 of 0", {"Not Found."}},
      {"a single record finds itself",
       Named({"John Smith"}),
       {"fJOHN\r"},
       "Record: 1 of 1",
       {}},
      // CP437 letters with both cases fold too: \x94 \x99 are o-umlaut,
      // \x81 \x9a u-umlaut; \x82 is e-acute, which is no E.
      {"o-umlaut finds its capital",
       Named({"JOHN", "\x99STER, ANNA", "x"}),
       {"f\x94st\r"},
       "Record: 2 of 3",
       {}},
      {"a capital finds the small letter",
       Named({"JOHN", "\x99ster", "M\x81ller"}),
       {"fM\x9aLL\r"},
       "Record: 3 of 3",
       {}},
      {"e-acute finds e-acute, not e",
       Named({"Ren\x82", "Rene"}),
       {"g2\r", "fREN\x90\r"},
       "Record: 1 of 2",
       {}},
      {"nor the other way round",
       Named({"Ren\x82"}),
       {"fRENE\r"},
       "Record: 1 of 1",
       {"Not Found."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeysSeen seen = PressKeys(run_, screen_, dir_, c.drops, c.keys);
    EXPECT_EQ(seen.record_lines.back(), c.record);
    EXPECT_EQ(seen.messages, c.messages);
    EXPECT_TRUE(seen.files_unchanged);
  }
}

TEST_F(KestrumBrowser, KeyFReadsTheFileAfreshInBlocks) {
  // More records than one block: matches on both sides of the boundary.
  std::vector<std::string> names;
  for (int n = 1; n <= 5000; ++n) names.push_back("User " + std::to_string(n));
  const std::vector<DropEntry> many = Named(names);
  EXPECT_EQ(PressKeys(run_, screen_, dir_, many, {"fuser 4097\r"})
                .record_lines.back(),
            "Record: 4097 of 5000");
  EXPECT_EQ(PressKeys(run_, screen_, dir_, many, {"g4500\r", "fuser 4096\r"})
                .record_lines.back(),
            "Record: 4096 of 5000");
  EXPECT_EQ(PressKeys(run_, screen_, dir_, many, {"g4097\r", "fuser 4097\r"})
                .record_lines.back(),
            "Record: 4097 of 5000");

  // A name that another program changed since the last display is found.
  WriteFiles(Named({"Ann", "Ben", "Cy"}), {kJohn});
  keys_.Type("f");
  keys_.Type("zoe\r");
  keys_.Press(kEsc);
  actions_[0] = [this] {
    dir_.WriteFile("DROP.DAT", DropFileBytes(Named({"Ann", "Ben", "Zoe"})));
  };
  Run();
  EXPECT_EQ(RowAt(snapshots_.size() - 1, 6), "Record: 3 of 3");
}

TEST_F(KestrumBrowser, KeyFAsksAndSaysNotFoundInThePromptBand) {
  WriteFiles({kJohnDrop, kMaryDrop}, {kJohn, kMary});
  std::string message;
  keys_.before_pause = [&] { message = screen_.RowText(22); };
  keys_.Type("f");
  keys_.Type("zed\r");
  keys_.Press(kEsc);
  Run();
  EXPECT_EQ(RowAt(1, 22), "Find User:");
  EXPECT_EQ(RowAt(4, 22), "Find User: zed");
  EXPECT_EQ(base::TrimView(message), kNotFound);
  EXPECT_EQ(keys_.paused(), kMessagePause);
  size_t last = snapshots_.size() - 1;
  EXPECT_EQ(RowAt(last, 21), kKeyLine);
  for (int row = 22; row <= 25; ++row) EXPECT_EQ(RowAt(last, row), "");
  EXPECT_EQ(RecordRows(last), kJohnRows);
  EXPECT_EQ(snapshots_[last].band_top(), kRecordBandTop);
}

TEST_F(KestrumBrowser, KeyGGoesToTheRecordOrTheNearestEnd) {
  const std::vector<DropEntry> five = Named({"A1", "A2", "A3", "A4", "A5"});
  struct Case {
    std::vector<DropEntry> drops;
    std::string typed;
    std::string record;
  };
  const Case cases[] = {
      {five, "g3\r", "Record: 3 of 5"},
      {five, "G5\r", "Record: 5 of 5"},
      {five, "g1\r", "Record: 1 of 5"},
      {five, "g6\r", "Record: 5 of 5"},
      {five, "g32767\r", "Record: 5 of 5"},
      {five, "g0\r", "Record: 1 of 5"},
      {five, "g\r", "Record: 1 of 5"},  // an empty answer is 0
      {five, "g-32768\r", "Record: 1 of 5"},
      {five, "g2.5\r", "Record: 2 of 5"},  // rounded to the even one
      {five, "g&H4\r", "Record: 4 of 5"},
      {five, "g40000\r2\r", "Record: 2 of 5"},  // Overflow, asked again
      {five, "gfour\r4\r", "Record: 4 of 5"},   // Redo from start
      {Named({"Solo"}), "g9\r", "Record: 1 of 1"},
      {{}, "g9\r", "Record: 1 of 0"},
      {{}, "g-1\r", "Record: 1 of 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + " on " + std::to_string(c.drops.size()));
    KeysSeen seen = PressKeys(run_, screen_, dir_, c.drops, {c.typed});
    EXPECT_EQ(seen.record_lines.back(), c.record);
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_TRUE(seen.files_unchanged);
  }
}

TEST_F(KestrumBrowser, ArrowsHomeAndEndOnNoneOneAndManyRecords) {
  struct Case {
    size_t records;
    std::vector<std::string> keys;
    std::vector<int> shown;  // the record after each key
  };
  const Case cases[] = {
      {3,
       {kEnd, kUp, kDown, kDown, kUp, kHome, kHome, kUp},
       {3, 2, 3, 1, 3, 1, 1, 3}},
      {1, {kEnd, kUp, kDown, kHome}, {1, 1, 1, 1}},
      {0, {kEnd, kUp, kDown, kHome}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<DropEntry> drops(c.records, kJohnDrop);
    KeysSeen seen = PressKeys(run_, screen_, dir_, drops, c.keys);
    ASSERT_EQ(seen.record_lines.size(), c.keys.size() + 1);
    for (size_t key = 0; key < c.keys.size(); ++key) {
      EXPECT_EQ(seen.record_lines[key + 1],
                "Record: " + std::to_string(c.shown[key]) + " of " +
                    std::to_string(c.records))
          << key;
    }
    EXPECT_TRUE(seen.files_unchanged);
  }
}

TEST_F(KestrumBrowser, NewKeysEndAsTheEditingKeysEnd) {
  // Each leaves the prompt band clear, the record band in force and the
  // cursor below the record, the rest of the screen as it was.
  for (const std::vector<std::string>& keys :
       std::vector<std::vector<std::string>>{{kHome},
                                             {kEnd},
                                             {kUp},
                                             {kDown},
                                             {"fmary\r"},
                                             {"g2\r"},
                                             {kF1, "x"},
                                             {"?", "x"}}) {
    SCOPED_TRACE(keys.front().substr(0, 2));
    WriteFiles({kJohnDrop, kMaryDrop}, {kJohn, kMary});
    ScriptedKeyboard keyboard;
    for (const std::string& key : keys) {
      if (key.size() > 1 && key[0] != '\0') {
        keyboard.Type(key);
      } else {
        keyboard.Press(key);
      }
    }
    keyboard.Press(kEsc);
    term::Screen at_start;
    term::Screen at_end;
    keyboard.before_read = [&](size_t read) {
      if (read == 0) at_start = screen_;
      at_end = screen_;
    };
    RunBrowser(run_, screen_, keyboard);
    for (int row : {1, 2, 3, 4, 5, 19, 20, 21, 22, 23, 24, 25}) {
      EXPECT_EQ(at_end.RowText(row), at_start.RowText(row)) << row;
    }
    EXPECT_EQ(at_end.band_top(), kRecordBandTop);
    EXPECT_EQ(at_end.band_bottom(), kRecordBandBottom);
    EXPECT_EQ(at_end.cursor_row(), 19);
    EXPECT_EQ(at_end.cursor_column(), 1);
  }
}

TEST_F(KestrumBrowser, EscBacksOutOfEveryQuestionAndWritesNothing) {
  // Each on record 2 (Mary's, found): the key's question, part of an
  // answer, then ESC; then the browser goes on as before.
  const std::vector<std::vector<std::string>> cases = {
      {"a", kEsc},
      {"a", "john", kEsc},
      {"a", "john smith\r", kEsc},  // at "Reset Fields (Y/n): "
      {"a", "john smith\r", "n", kEsc},
      {"b", kEsc},
      {"b", "12", kEsc},
      {"b", "x\r", kEsc},  // after "Redo from start"
      {"c", "y", kEsc},
      {"C", kEsc},
      {"d", "y", kEsc},
      {"D", kEsc},
      {"f", "jo", kEsc},
      {"g", "1", kEsc},
      {"G", kEsc},
  };
  for (const std::vector<std::string>& keys : cases) {
    SCOPED_TRACE(keys[0] + (keys.size() > 2 ? keys[1] : ""));
    WriteFiles({kJohnDrop, kMaryDrop}, {kJohn, kMary});
    const std::string drops = Drops();
    const std::string users = Users();
    ScriptedKeyboard keyboard;
    keyboard.Press(kDown);
    for (const std::string& key : keys) keyboard.Type(key);
    keyboard.Press(kEsc);  // ends the browser
    term::Screen on_record_2;
    term::Screen at_end;
    keyboard.before_read = [&](size_t read) {
      if (read == 1) on_record_2 = screen_;
      at_end = screen_;
    };
    RunBrowser(run_, screen_, keyboard);
    EXPECT_EQ(keyboard.keys_left(), 0u);
    EXPECT_EQ(keyboard.paused(), std::chrono::milliseconds(0));
    EXPECT_EQ(Drops(), drops);
    EXPECT_EQ(Users(), users);
    // Cell for cell as before; the cleared prompt band's blanks may carry
    // another foreground.
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(at_end.RowText(row), on_record_2.RowText(row)) << row;
      if (row >= kPromptBandTop) continue;
      EXPECT_TRUE(at_end.cells()[row - 1] == on_record_2.cells()[row - 1])
          << row;
    }
    EXPECT_EQ(at_end.band_top(), kRecordBandTop);
    EXPECT_EQ(at_end.cursor_row(), 19);
  }
}

TEST_F(KestrumBrowser, KeyHelpStandsUntilTheNextKeyWhichDoesNothingElse) {
  WriteFiles({kJohnDrop, kMaryDrop}, {kJohn, kMary});
  // F1, then ESC only closes the help; ?, then a closes it without asking;
  // the last ESC ends.
  for (const std::string& key :
       {kF1, kEsc, std::string("?"), std::string("a"), kEsc}) {
    keys_.Press(key);
  }
  Run();
  ASSERT_EQ(snapshots_.size(), 5u);
  for (size_t shown : {1u, 3u}) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(RowAt(shown, 22), kKeyHelpLines[0]);
    EXPECT_EQ(RowAt(shown, 23), kKeyHelpLines[1]);
    EXPECT_EQ(RowAt(shown, 24), kKeyHelpLines[2]);
    EXPECT_EQ(RowAt(shown, 21), kKeyLine);
    EXPECT_EQ(RowAt(shown, 20),
              "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit");
    EXPECT_EQ(RecordRows(shown), kJohnRows);
    EXPECT_EQ(snapshots_[shown].At(22, 1).foreground, dos::kBrightWhite);
  }
  for (size_t after : {2u, 4u}) {
    EXPECT_EQ(RowAt(after, 21), kKeyLine);
    for (int row = 22; row <= 25; ++row) EXPECT_EQ(RowAt(after, row), "");
    EXPECT_EQ(RecordRows(after), kJohnRows);
  }
  for (std::string_view line : kKeyHelpLines) {
    EXPECT_LT(line.size(), 80u) << line;
  }
}

TEST(KestrumBrowserCentring, ColumnsOfTheBanner) {
  struct Case {
    size_t length;
    int column;
  };
  for (Case c : {Case{31, 25}, Case{40, 21}, Case{41, 20}, Case{80, 1},
                 Case{79, 1}, Case{0, 41}}) {
    term::Screen screen;
    PrintCentred(screen, 2, dos::kBrightWhite, dos::kBlack,
                 std::string(c.length, 'x'));
    EXPECT_EQ(screen.cursor_column() - static_cast<int>(c.length), c.column)
        << c.length;
    EXPECT_EQ(screen.cursor_row(), 2);
  }
}

}  // namespace
}  // namespace kestrum
