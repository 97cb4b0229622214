// The line-mode console: text in the 16 PC colours.
//
// Text is CP437 bytes; what reaches the terminal is UTF-8, every byte shown as
// its CP437 glyph (so no byte of a name or a file acts as a control
// character). Colours become ANSI SGR sequences only when the output is a
// terminal and NO_COLOR is unset or empty; piped output carries the same text
// without escape sequences. On a terminal whose colour was changed, the
// console ends with the attributes reset (SGR 0), so that the shell's prompt
// comes back in the terminal's own colours; so does a run that SIGTERM,
// SIGHUP, SIGINT or SIGQUIT ends (the handler writes the reset, then the
// signal acts with its default action).
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <string>
#include <string_view>

namespace dos {

// PC text colours by number.
enum PcColour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kBrightBlue = 9,
  kBrightGreen = 10,
  kBrightCyan = 11,
  kBrightRed = 12,
  kBrightMagenta = 13,
  kYellow = 14,
  kBrightWhite = 15,
};

// The SGR sequence that selects `foreground` on `background` (0-15 each).
// Light grey on black, the console's normal colours, is the SGR reset.
std::string SgrForColours(int foreground, int background);

// Whether colours may be sent: the environment variable NO_COLOR is unset or
// empty.
bool ColoursWanted();

class Console {
 public:
  virtual ~Console() = default;

  // Sets the colour for all later text.
  virtual void SetColour(int foreground, int background) = 0;
  // Prints CP437 text where the cursor stands, without a line end.
  virtual void Print(std::string_view text) = 0;
  // Ends the line.
  virtual void NewLine() = 0;
  // Clears the screen and puts the cursor at the top left.
  virtual void Clear() = 0;

  void PrintLine(std::string_view text) {
    Print(text);
    NewLine();
  }

  // Between BeginLines() and the matching EndLines(), a console that writes
  // each line as it ends may keep the lines and write them together at
  // EndLines(). Pairs may nest. LineBatch pairs them in a scope.
  virtual void BeginLines() {}
  virtual void EndLines() {}
};

// The lines printed while a LineBatch lives go out together when it ends.
class LineBatch {
 public:
  explicit LineBatch(Console& console) : console_(console) {
    console_.BeginLines();
  }
  ~LineBatch() { console_.EndLines(); }
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

 private:
  Console& console_;
};

// A console on a file descriptor, standard output by default. Write errors
// (a closed pipe) are ignored: the console never stops the run. Each line
// is written when it ends, but within a LineBatch, where the text goes in
// writes of some 16 KiB and the rest when the batch ends.
class StreamConsole : public Console {
 public:
  explicit StreamConsole(int fd = 1);
  ~StreamConsole() override;

  void SetColour(int foreground, int background) override;
  void Print(std::string_view text) override;
  void NewLine() override;
  void Clear() override;
  void BeginLines() override { ++batches_; }
  void EndLines() override;

  // Writes out what is buffered.
  void Flush();
  // The end of the console's output: what is buffered, then, on a terminal
  // left in a colour of the console's, the attributes reset. The destructor
  // does it too.
  void Finish();

 private:
  int fd_;
  bool terminal_;
  bool colours_;
  bool coloured_ = false;        // an SGR other than the reset is in force
  bool colour_pending_ = false;  // such an SGR waits in pending_
  int foreground_ = -1;
  int background_ = -1;
  int batches_ = 0;  // LineBatch scopes open
  std::string pending_;
};

}  // namespace dos

#endif  // PLATFORM_CONSOLE_H_
