#include "terminal/keyboard.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/failure.h"
#include "terminal/raw_terminal.h"

namespace dos {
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
  EXPECT_THROW(keyboard.ReadKey(), Failure);
}

}  // namespace
}  // namespace dos
