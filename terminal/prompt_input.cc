/*
 * Asks for a typed text or 16-bit integer and repeats the question until the answer is accepted.
 * InputText and InputInteger print the prompt, collect a line through ReadAnswerLine and pass it
 * to a parser that touches neither screen nor keyboard. An empty optional means ESC when it comes
 * from the line reader, but a refusal when it comes from ParseTextAnswer, so the loops test the
 * two separately.
 */
#include "terminal/prompt_input.h"

#include "platform/base/text.h"
#include "platform/base/text_number.h"
#include "terminal/key_decoder.h"

namespace term {
namespace {

// Reads one line typed at the cursor with echo, up to Enter, and ends it;
// nothing when ESC is pressed first.
std::optional<std::string> ReadAnswerLine(Screen& screen, Keyboard& keyboard) {
  std::string line;
  for (;;) {
    std::string key = keyboard.ReadKey();
    if (key.size() != 1) continue;  // extended keys
    char c = key[0];
    if (c == kKeyEscape) return std::nullopt;
    if (c == kKeyEnter) break;
    if (c == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        screen.EraseBack();
      }
      continue;
    }
    // Where char is signed, codes from 128 up, such as an accented letter, would be negative and
    // fail the test for control characters.
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != '\t') || byte == 127) continue;
    // The loop goes on at the limit, so Backspace and Enter still work.
    if (line.size() >= kAnswerLimit) continue;
    line += c;
    // A tab is echoed as one space so that one EraseBack matches one pop_back.
    screen.Print(c == '\t' ? " " : key);
  }
  screen.NewLine();
  return line;
}

}  // namespace

std::optional<std::string> ParseTextAnswer(std::string_view line) {
  std::string_view answer = base::TrimLeftBlanksView(line);
  if (!answer.empty() && answer[0] == '"') {
    size_t close = answer.find('"', 1);
    if (close == std::string_view::npos) return std::string(answer.substr(1));
    for (char c : answer.substr(close + 1)) {
      if (c != ' ' && c != '\t') return std::nullopt;
    }
    // For "Smith, John" in quotes, close is 12 and the 11 characters from index 1 are taken.
    return std::string(answer.substr(1, close - 1));
  }
  if (answer.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(base::TrimRightView(answer));
}

NumberAnswer ParseNumberAnswer(std::string_view line) {
  std::string_view item = base::TrimBlanksView(line);
  if (item.empty()) return {NumberVerdict::kNumber, 0};
  base::ScannedNumber number = base::ScanNumber(item);
  if (number.length != item.size()) return {NumberVerdict::kRefused, 0};
  // Rounding comes before the range check: 32767.4 becomes 32767 and fits, while 32767.5 becomes
  // 32768 and overflows.
  std::optional<int16_t> value = base::RoundToInt16(number.value);
  if (!value) return {NumberVerdict::kOverflow, 0};
  return {NumberVerdict::kNumber, *value};
}

std::optional<std::string> InputText(Screen& screen, Keyboard& keyboard,
                                     std::string_view prompt) {
  for (;;) {
    screen.Print(prompt);
    std::optional<std::string> line = ReadAnswerLine(screen, keyboard);
    if (!line) return std::nullopt;
    std::optional<std::string> item = ParseTextAnswer(*line);
    if (item) return item;
    screen.PrintLine("Redo from start");
  }
}

std::optional<int16_t> InputInteger(Screen& screen, Keyboard& keyboard,
                                    std::string_view prompt) {
  for (;;) {
    screen.Print(prompt);
    std::optional<std::string> line = ReadAnswerLine(screen, keyboard);
    if (!line) return std::nullopt;
    NumberAnswer answer = ParseNumberAnswer(*line);
    if (answer.verdict == NumberVerdict::kNumber) return answer.value;
    if (answer.verdict == NumberVerdict::kOverflow) {
      screen.PrintLine("Overflow");
    }
    screen.PrintLine("Redo from start");
  }
}

}  // namespace term
