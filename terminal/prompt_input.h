// Prompted input, as BASIC's INPUT statement asks for one text or one 16-bit
// integer.
//
// The prompt is printed as given, in the colour in force; the answer is echoed
// as it is typed (up to kAnswerLimit characters), Backspace takes back the
// last character, and Enter ends the line with a line end. Other control
// characters and extended keys are ignored; a tab is kept and shown as a
// space. An answer that is refused brings the line "Redo from start" and the
// prompt again, as often as needed; a number out of range brings "Overflow"
// first. A lone ESC (key_decoder.h tells it from an escape sequence) backs
// out of the question at once: nothing is answered, and the line typed so far
// stays on the screen for the caller to clear.
//
// A text answer is one item. Blanks before it (space, tab, line feed) are
// skipped. An item that begins with a double quote runs to the closing quote
// (or the end of the line when there is none) and is taken without the
// quotes; only blanks may follow the closing quote. Any other item runs to the
// first comma or the end of the line, without its trailing spaces. Anything
// left over after the item, a comma included, refuses the answer.
//
// A number answer is one item in the notation of BASIC's VAL
// (platform/base/text_number.h), written alone: blanks before and after it,
// and nothing else, are allowed. A fraction is rounded to the nearest integer,
// ties to the even one. A value that rounds outside -32768 to 32767 overflows
// (so does &HFFFF, which is 65535). An empty answer (or blanks only) is 0.
// Anything else (letters, a second number, a comma, quotes, an "&" without H
// or O) refuses the answer.
#ifndef TERMINAL_PROMPT_INPUT_H_
#define TERMINAL_PROMPT_INPUT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/keyboard.h"
#include "terminal/screen.h"

namespace term {

inline constexpr size_t kAnswerLimit = 255;

// The item of a text answer; nothing when the answer is refused.
std::optional<std::string> ParseTextAnswer(std::string_view line);

enum class NumberVerdict { kNumber, kRefused, kOverflow };

struct NumberAnswer {
  NumberVerdict verdict = NumberVerdict::kRefused;
  int16_t value = 0;  // when kNumber

  bool operator==(const NumberAnswer&) const = default;
};

// The value of a number answer, or why it is refused.
NumberAnswer ParseNumberAnswer(std::string_view line);

// Prints `prompt` and reads one text answer from `keyboard`, echoed on
// `screen`, asking again until an answer is accepted; nothing when ESC backs
// out of the question.
std::optional<std::string> InputText(Screen& screen, Keyboard& keyboard,
                                     std::string_view prompt);

// Prints `prompt` and reads one 16-bit integer, asking again until a number
// in range is given; nothing when ESC backs out of the question.
std::optional<int16_t> InputInteger(Screen& screen, Keyboard& keyboard,
                                    std::string_view prompt);

}  // namespace term

#endif  // TERMINAL_PROMPT_INPUT_H_
