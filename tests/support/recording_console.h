// A console that records a run's output as one string: the text, "\n" for a
// line end and marks for the colours and clears, so a test sees the colours
// that piped runs do not show.
#ifndef TESTS_SUPPORT_RECORDING_CONSOLE_H_
#define TESTS_SUPPORT_RECORDING_CONSOLE_H_

#include <string>
#include <string_view>

#include "platform/console.h"

namespace testing_support {

class RecordingConsole : public dos::Console {
 public:
  enum class Marks {
    // "{fg}" before text whose foreground differs from the last one marked
    // (light grey at first), "|" for a clear. A background other than black
    // fails the test.
    kColourChanges,
    // "{fg}" at every colour set, "{fg/bg}" when the background is not
    // black, "{clear}" for a clear.
    kEveryColour,
  };

  explicit RecordingConsole(Marks marks = Marks::kColourChanges)
      : marks_(marks) {}

  void SetColour(int foreground, int background) override;
  void Print(std::string_view text) override;
  void NewLine() override { text_ += "\n"; }
  void Clear() override;

  const std::string& text() const { return text_; }

 private:
  Marks marks_;
  int foreground_ = 7;
  int background_ = 0;
  int shown_foreground_ = 7;
  std::string text_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RECORDING_CONSOLE_H_
