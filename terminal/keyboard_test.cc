#include "terminal/keyboard.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/failure.h"
#include "terminal/raw_terminal.h"

namespace term {
namespace {

// A pseudo-terminal in raw mode: the keyboard reads its terminal side, the
// test types on the other.
class KeyboardOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      GTEST_SKIP() << "no pseudo-terminals here";
    }
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal_ < 0) GTEST_SKIP() << "no pseudo-terminals here";
    raw_ = std::make_unique<RawTerminal>(terminal_, terminal_);
  }
  void TearDown() override {
    raw_.reset();
    if (terminal_ >= 0) close(terminal_);
    if (master_ >= 0) close(master_);
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1;
  int terminal_ = -1;
  std::unique_ptr<RawTerminal> raw_;
};

TEST_F(KeyboardOnPty, ReadsKeysAndPollsWithoutWaiting) {
  int waits = 0;
  TerminalKeyboard keyboard(terminal_, [&] { ++waits; });
  EXPECT_EQ(keyboard.PollKey(), "");
  Type("a\x1b[6~\r\x7f");
  EXPECT_EQ(keyboard.ReadKey(), "a");
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(keyboard.ReadKey(), ExtendedKey(kScanPgDn));
  EXPECT_EQ(keyboard.PollKey(), "\r");
  EXPECT_EQ(keyboard.ReadKey(), "\b");
  EXPECT_EQ(waits, 1);  // the keys were waiting: no wait, no redraw
  // A lone ESC is the ESC key once nothing follows it.
  Type("\x1b");
  EXPECT_EQ(keyboard.ReadKey(), "\x1b");
  Type("\xc3\xa9");
  EXPECT_EQ(keyboard.ReadKey(), "\x82");
}

TEST_F(KeyboardOnPty, FailsWhenTheTerminalIsGone) {
  TerminalKeyboard keyboard(terminal_, nullptr);
  close(master_);
  master_ = -1;
  EXPECT_THROW(keyboard.ReadKey(), dos::Failure);
}

// Ctrl-L is the terminal's own: it asks for a redraw and never arrives as a
// key. While keys are held (a window too small), only ESC comes through and
// the other keys wait, in order.
TEST_F(KeyboardOnPty, KeepsCtrlLAndHoldsKeysButEsc) {
  int redraws = 0;
  bool held = false;
  KeyboardHooks hooks;
  hooks.on_redraw = [&] { ++redraws; };
  hooks.keys_held = [&] { return held; };
  TerminalKeyboard keyboard(terminal_, hooks);
  Type("\x0c");
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_EQ(redraws, 1);
  held = true;
  Type("a\x0c");
  EXPECT_EQ(keyboard.PollKey(), "");
  Type("b\x1b");
  EXPECT_EQ(keyboard.ReadKey(), "\x1b");
  EXPECT_EQ(redraws, 2);
  held = false;
  EXPECT_EQ(keyboard.ReadKey(), "a");
  EXPECT_EQ(keyboard.ReadKey(), "b");
}

// Ctrl-Z is no key either: it suspends (here a stand-in that only counts),
// then the return is dealt with at once; the keys around it are kept.
TEST_F(KeyboardOnPty, CtrlZSuspendsAndIsNoKey) {
  std::string calls;
  KeyboardHooks hooks;
  hooks.before_wait = [&] { calls += 'w'; };
  hooks.on_suspend = [&] { calls += 's'; };
  hooks.on_wake = [&] { calls += 'k'; };
  TerminalKeyboard keyboard(terminal_, hooks);
  Type("\x1a");
  EXPECT_EQ(keyboard.PollKey(), "");
  EXPECT_EQ(calls, "sk");
  Type(
      "1\x1a"
      "2");
  EXPECT_EQ(keyboard.ReadKey(), "1");
  EXPECT_EQ(keyboard.ReadKey(), "2");
  EXPECT_EQ(calls, "skwsk");
  Type("\x1a");
  Type("3");
  EXPECT_EQ(keyboard.ReadKey(), "3");
  EXPECT_EQ(calls.substr(0, 8), "skwskwsk");
}

// A resize wakes a wait for a key: the screen is brought up to date again,
// and the key typed afterwards is read as usual.
TEST_F(KeyboardOnPty, AResizeWakesTheWait) {
  int waits = 0;
  TerminalEvents seen;
  KeyboardHooks hooks;
  hooks.before_wait = [&] { ++waits; };
  hooks.wake_fd = raw_->wake_fd();
  hooks.on_wake = [&] {
    TerminalEvents events = raw_->TakeEvents();
    seen.resized |= events.resized;
    seen.resumed |= events.resumed;
  };
  TerminalKeyboard keyboard(terminal_, hooks);
  raise(SIGWINCH);
  Type("x");
  EXPECT_EQ(keyboard.ReadKey(), "x");
  EXPECT_TRUE(seen.resized);
  EXPECT_FALSE(seen.resumed);
  EXPECT_EQ(waits, 2);
  // Nothing is left to take.
  EXPECT_FALSE(raw_->TakeEvents().any());
}

}  // namespace
}  // namespace term
