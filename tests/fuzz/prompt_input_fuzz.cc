// Prompted input: the parsers of text and number answers on arbitrary lines,
// and InputText/InputInteger typed from arbitrary terminal bytes (through the
// key decoder) on the screen model, in the prompt band.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/text_number.h"
#include "terminal/key_decoder.h"
#include "terminal/prompt_input.h"
#include "terminal/screen.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/scripted_keyboard.h"

namespace {

using fuzz::Check;
using term::NumberVerdict;

// Puts each input to use twice: as one raw answer line for the two parsers, and, decoded into
// keys, as typing at a text prompt and a number prompt. CheckText and CheckNumber hold the parsers
// to rules on their own, while CheckTyped runs a prompt over a scripted keyboard and checks the
// screen. The prompt's expected answer comes from replaying the same keys through TypedLine and
// the same parser, so that half tests line editing and asking again, not the parsing. The sweep
// over the 16-bit numbers runs once, before the first input.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void CheckText(std::string_view line) {
  std::optional<std::string> item = term::ParseTextAnswer(line);
  Check(term::ParseTextAnswer(" \t" + std::string(line)) == item,
        "blanks before an answer are skipped");
  size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  bool quoted = first < line.size() && line[first] == '"';
  if (!quoted) {
    // The comma counts wherever it stands in the line, even among trailing blanks.
    bool has_comma = line.find(',') != std::string_view::npos;
    Check(item.has_value() == !has_comma,
          "an unquoted answer is refused exactly when it holds a comma");
    if (item) {
      Check(item->empty() || item->back() != ' ', "no trailing space");
      Check(item->empty() || !IsBlank(item->front()), "no leading blank");
    }
  }
  // Quotes let an item hold a comma or outer spaces, so any item without a quote of its own must
  // survive being wrapped in them.
  if (item && item->find('"') == std::string::npos) {
    Check(term::ParseTextAnswer("\"" + *item + "\"") == item,
          "an item given in quotes is the same item");
    Check(term::ParseTextAnswer("\"" + *item + "\",") == std::nullopt,
          "a comma after the closing quote refuses");
  }
}

void CheckNumber(std::string_view line) {
  term::NumberAnswer answer = term::ParseNumberAnswer(line);
  Check(term::ParseNumberAnswer(" \t" + std::string(line) + " ") == answer,
        "blanks around a number change nothing");
  // This holds for every line, so refusal has to win over overflow: 99999,1 is refused, not out of
  // range.
  Check(term::ParseNumberAnswer(std::string(line) + ",1").verdict ==
            NumberVerdict::kRefused,
        "a comma and more refuses");
  size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  if (first == line.size()) {
    Check(answer == term::NumberAnswer{NumberVerdict::kNumber, 0},
          "an empty answer is 0");
    return;
  }
  // An accepted number is what VAL reads from the same text.
  std::optional<int16_t> val = base::RoundToInt16(base::TextToNumber(line));
  // The comparison goes one way only. VAL stops at the first byte that cannot extend a number, so
  // a refused line such as 12x still has a VAL value.
  if (answer.verdict == NumberVerdict::kNumber) {
    Check(val == answer.value, "a number answer is VAL's value");
  }
  if (answer.verdict == NumberVerdict::kOverflow) {
    Check(!val.has_value(), "an overflow is out of range for VAL too");
  }
}

// The line that the keys type, as the echo edits it: printable characters
// and tabs are kept (up to the answer limit), Backspace takes one back, Enter
// ends the line; nothing when ESC backs out first.
std::optional<std::string> TypedLine(const std::vector<std::string>& keys,
                                     size_t& next) {
  std::string line;
  while (next < keys.size()) {
    const std::string& key = keys[next++];
    // Extended keys are two bytes long and leave the line as it is.
    if (key.size() != 1) continue;
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (c == 27) return std::nullopt;
    if (c == 13) return line;
    if (c == 8) {
      if (!line.empty()) line.pop_back();
      continue;
    }
    // Enter and Backspace are below 32 too, so they must be handled before this filter.
    if ((c < 32 && c != '\t') || c == 127) continue;
    // At the limit a character is dropped but the line stays open, and a Backspace makes room
    // again.
    if (line.size() < term::kAnswerLimit) line += static_cast<char>(c);
  }
  return line;
}

template <typename Read>
void CheckTyped(const std::vector<std::string>& keys, Read read) {
  term::Screen screen;
  screen.Print("row 21 stays");
  screen.SetBand(22, 24);
  // Copied after the band is set, so only what the prompt itself does counts as a change.
  term::Screen::Grid before = screen.cells();
  testing_support::ScriptedKeyboard keyboard(keys);
  // When the script runs out inside the prompt, the exception skips the callback's comparison of
  // answers, but the screen checks below still run.
  try {
    read(screen, keyboard);
  } catch (const testing_support::ScriptedKeyboard::ScriptEnded&) {
  }
  Check(screen.band_top() == 22 && screen.band_bottom() == 24, "band kept");
  Check(screen.cursor_row() >= 22 && screen.cursor_row() <= 24,
        "the cursor stays in the prompt band");
  for (int row = 1; row <= 25; ++row) {
    if (row >= 22 && row <= 24) continue;
    Check(screen.cells()[row - 1] == before[row - 1],
          "rows outside the prompt band are untouched");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The counter is an int because an int16_t could not pass 32767 to end the loop.
  for (int n = -32768; n <= 32767; ++n) {
    Check(
        term::ParseNumberAnswer(base::NumberToText(n)) ==
            term::NumberAnswer{NumberVerdict::kNumber, static_cast<int16_t>(n)},
        "every 16-bit number is accepted as written");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckText(bytes);
  CheckNumber(bytes);

  std::vector<std::string> keys;
  term::KeyDecoder decoder;
  for (char c : bytes) decoder.Feed(static_cast<unsigned char>(c), keys);
  // Releases a sequence still held at the end; an input ending in a lone ESC gets its ESC key only
  // here.
  decoder.Timeout(keys);

  CheckTyped(keys, [&](term::Screen& screen, term::Keyboard& keyboard) {
    std::optional<std::string> answer =
        term::InputText(screen, keyboard, "Enter Name: ");
    // The answer is the item of the first typed line that is accepted;
    // nothing when ESC comes first.
    size_t next = 0;
    std::optional<std::string> item;
    // A refused line leaves the item empty and the next line is tried: a,b and Enter, then c and
    // Enter, gives c.
    while (!item && next < keys.size()) {
      std::optional<std::string> line = TypedLine(keys, next);
      if (!line) break;
      item = term::ParseTextAnswer(*line);
    }
    Check(item == answer, "the answer is the first accepted line's item");
  });
  CheckTyped(keys, [&](term::Screen& screen, term::Keyboard& keyboard) {
    std::optional<int16_t> value =
        term::InputInteger(screen, keyboard, "Count: ");
    size_t next = 0;
    std::optional<int16_t> expected;
    while (!expected && next < keys.size()) {
      std::optional<std::string> line = TypedLine(keys, next);
      if (!line) break;
      term::NumberAnswer answer = term::ParseNumberAnswer(*line);
      // Refused and overflowing lines both leave this empty, so the replay goes on to the next
      // line.
      if (answer.verdict == NumberVerdict::kNumber) expected = answer.value;
    }
    Check(expected == value, "the value is the first accepted line's number");
  });
  return 0;
}
