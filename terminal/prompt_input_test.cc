/*
 * Checks the two answer parsers with tables of lines and expected results, and the prompt loops
 * with scripted keys and a real Screen. The loop tests compare the returned value and, where it
 * matters, the rows left in the band and the number of keys not yet read. Each test builds its own
 * screen and keyboard, so none depends on another.
 */
#include "terminal/prompt_input.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/scripted_keyboard.h"

namespace term {
namespace {

using testing_support::ScriptedKeyboard;

TEST(PromptInput, TextAnswers) {
  struct Case {
    std::string line;
    std::optional<std::string> item;
  };
  // An empty text is an accepted answer and differs from std::nullopt, which marks a refusal.
  const Case cases[] = {
      {"John Smith", "John Smith"},
      {"  \t John Smith   ", "John Smith"},
      {"John\t", "John\t"},
      {"", ""},
      {"   ", ""},
      {"\"Smith, John\"", "Smith, John"},
      {"  \" padded \"  ", " padded "},
      {"\"unclosed, to the end ", "unclosed, to the end "},
      {"\"\"", ""},
      {"\"quoted\" more", std::nullopt},
      {"\"quoted\",", std::nullopt},
      {"Smith, John", std::nullopt},
      {"trailing comma,", std::nullopt},
      {",", std::nullopt},
      {"y", "y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTextAnswer(c.line), c.item) << '[' << c.line << ']';
  }
}

TEST(PromptInput, NumberAnswers) {
  using V = NumberVerdict;
  struct Case {
    std::string line;
    NumberAnswer answer;
  };
  // Both fields are compared, so refused and overflowing answers must carry the value 0. Ties go
  // to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A "d" marks an exponent as "e" does, so
  // 2d2 is 200, and &O17 is 8 + 7 = 15.
  const Case cases[] = {
      {"5", {V::kNumber, 5}},           {"  -12  ", {V::kNumber, -12}},
      {"+7", {V::kNumber, 7}},          {"", {V::kNumber, 0}},
      {"  \t", {V::kNumber, 0}},        {"32767", {V::kNumber, 32767}},
      {"-32768", {V::kNumber, -32768}}, {"32768", {V::kOverflow, 0}},
      {"40000", {V::kOverflow, 0}},     {"-32769", {V::kOverflow, 0}},
      {"1e10", {V::kOverflow, 0}},      {"2.5", {V::kNumber, 2}},
      {"3.5", {V::kNumber, 4}},         {"-2.5", {V::kNumber, -2}},
      {".5", {V::kNumber, 0}},          {"1.", {V::kNumber, 1}},
      {"1.5E1", {V::kNumber, 15}},      {"2d2", {V::kNumber, 200}},
      {"32767.4", {V::kNumber, 32767}}, {"32767.5", {V::kOverflow, 0}},
      {"&H1F", {V::kNumber, 31}},       {"&h1f", {V::kNumber, 31}},
      {"&hff", {V::kNumber, 255}},      {"&O17", {V::kNumber, 15}},
      {"&o17", {V::kNumber, 15}},       {" &o17 ", {V::kNumber, 15}},
      {"&HFFFF", {V::kOverflow, 0}},    {"abc", {V::kRefused, 0}},
      {"5x", {V::kRefused, 0}},         {"5 6", {V::kRefused, 0}},
      {"5,", {V::kRefused, 0}},         {"5,6", {V::kRefused, 0}},
      {"\"5\"", {V::kRefused, 0}},      {"-", {V::kRefused, 0}},
      {".", {V::kRefused, 0}},          {"1e", {V::kRefused, 0}},
      {"&H", {V::kRefused, 0}},         {"&17", {V::kRefused, 0}},
      {"&", {V::kRefused, 0}},          {"&O", {V::kRefused, 0}},
      {"&O18", {V::kRefused, 0}},       {"&8", {V::kRefused, 0}},
      {"&HG", {V::kRefused, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumberAnswer(c.line), c.answer) << '[' << c.line << ']';
  }
}

// Pads the text with spaces to the full screen width, the form in which RowText is compared.
std::string Row(std::string_view text) {
  std::string row(text);
  row.resize(kScreenColumns, ' ');
  return row;
}

TEST(PromptInput, EchoesTakesBackspaceAndAsksAgain) {
  Screen screen;
  screen.SetBand(22, 24);
  ScriptedKeyboard keyboard;
  keyboard.Type("a,b\r");  // refused: a comma
  keyboard.Type("Jx");
  keyboard.Press("\b");
  keyboard.Press(ExtendedKey(kScanLeft));  // ignored
  keyboard.Type("o\x01hn\r");              // control characters are ignored
  EXPECT_EQ(InputText(screen, keyboard, "Name: "), "John");
  // The band scrolled: the first answer's line went off the top.
  EXPECT_EQ(screen.RowText(22), Row("Redo from start"));
  // The "x" is gone from the row as well as from the result, so Backspace undid both the echo and
  // the stored character.
  EXPECT_EQ(screen.RowText(23), Row("Name: John"));
  EXPECT_EQ(screen.RowText(24), Row(""));
  EXPECT_EQ(screen.cursor_row(), 24);
  // Both scripted lines were used up: one for the refused answer, one for the accepted.
  EXPECT_EQ(keyboard.keys_left(), 0u);
}

TEST(PromptInput, NumberOverflowThenRedo) {
  Screen screen;
  screen.SetBand(22, 24);
  ScriptedKeyboard keyboard;
  // Both answers are typed ahead; the first round reads up to its Enter and leaves "-3" for the
  // second.
  keyboard.Type("40000\r-3\r");
  EXPECT_EQ(InputInteger(screen, keyboard, "N? "), -3);
  // N? 40000 / Overflow / Redo from start / N? -3 / the line end: the band
  // of three rows keeps the last three.
  EXPECT_EQ(screen.RowText(22), Row("Redo from start"));
  EXPECT_EQ(screen.RowText(23), Row("N? -3"));
  EXPECT_EQ(screen.RowText(24), Row(""));
}

TEST(PromptInput, LoneEscBacksOutOfTheQuestion) {
  const std::string esc(1, kKeyEscape);
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  // Apart from the last case, the keys must suit both prompts: "x," is refused as a text for its
  // comma and as a number for its letter.
  const Case cases[] = {
      {"at once", {esc}},
      {"with an answer half typed", {"1", "2", esc}},
      {"after a refused answer", {"x", ",", "\r", esc}},
      {"after an overflow (numbers only)",
       {"9", "9", "9", "9", "9", "\r", esc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool number : {false, true}) {
      // Seven keys pick out the overflow case, five nines, Enter and ESC. InputText would accept
      // 99999 at Enter and never reach the ESC. Another case of seven keys would be skipped for
      // texts too.
      if (!number && c.keys.size() == 7) continue;  // 99999 is a text
      Screen screen;
      screen.SetBand(22, 24);
      std::vector<std::string> keys = c.keys;
      // This extra key shows where reading stopped: one key left means that the ESC was the last
      // one taken.
      keys.push_back("7");  // never read
      ScriptedKeyboard keyboard(keys);
      if (number) {
        EXPECT_EQ(InputInteger(screen, keyboard, "N? "), std::nullopt);
      } else {
        EXPECT_EQ(InputText(screen, keyboard, "Name: "), std::nullopt);
      }
      EXPECT_EQ(keyboard.keys_left(), 1u);
      EXPECT_EQ(screen.band_top(), 22);
    }
  }
  // An extended key that begins with ESC on the terminal is no ESC here.
  Screen screen;
  // Extended keys are longer than one character, so the line reader passes over both and "4" is
  // the whole answer.
  ScriptedKeyboard keyboard(
      {ExtendedKey(kScanPgUp), ExtendedKey(kScanF1), "4", "\r"});
  EXPECT_EQ(InputInteger(screen, keyboard, "N? "), 4);
}

TEST(PromptInput, AnswerIsCutAtTheLimit) {
  Screen screen;
  ScriptedKeyboard keyboard;
  // Of the 300 characters 255 are kept and 45 dropped, and the Enter after them still ends the
  // line.
  keyboard.Type(std::string(300, 'x') + "\r");
  EXPECT_EQ(InputText(screen, keyboard, ""), std::string(kAnswerLimit, 'x'));
}

}  // namespace
}  // namespace term
