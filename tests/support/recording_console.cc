/*
 * Turns console calls into one string, with marks that depend on marks_.
 */
#include "tests/support/recording_console.h"

#include <gtest/gtest.h>

namespace testing_support {

void RecordingConsole::SetColour(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
  if (marks_ == Marks::kEveryColour) {
    text_ += "{" + std::to_string(foreground) +
             (background == 0 ? "" : "/" + std::to_string(background)) + "}";
  }
}

void RecordingConsole::Print(std::string_view text) {
  // The mark waits for text, so colours set and replaced before a Print leave none. Grey 7 counts
  // as already shown at the start.
  if (marks_ == Marks::kColourChanges && foreground_ != shown_foreground_) {
    shown_foreground_ = foreground_;
    text_ += "{" + std::to_string(foreground_) + "}";
    EXPECT_EQ(background_, 0);
  }
  text_ += text;
}

void RecordingConsole::Clear() {
  text_ += marks_ == Marks::kEveryColour ? "{clear}" : "|";
}

}  // namespace testing_support
