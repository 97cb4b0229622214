/*
 * Runs SplitCommandTail over a table of tails and limits, then asks for slots just outside the
 * valid range.
 */
#include "editor/command_words.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kestrum {
namespace {

TEST(SplitCommandTail, SplitsAtSpacesAndTabsUpToTheLimit) {
  struct Case {
    std::string tail;
    int limit;
    std::vector<std::string> words;
  };
  // Quotes do not hold words together, so a quoted name with a space gives two words. The last
  // tail has 17 words and a limit of 40, which is cut to 15: "p" and "q" are dropped.
  const Case cases[] = {
      {"DROP.CFG", 2, {"DROP.CFG"}},
      {"DROP.CFG /LOCKOUT", 2, {"DROP.CFG", "/LOCKOUT"}},
      {"DROP.CFG  \t \t/LOCKOUT   ", 2, {"DROP.CFG", "/LOCKOUT"}},
      {"\tDROP.CFG\t/LOCKOUT\t", 2, {"DROP.CFG", "/LOCKOUT"}},
      {"DROP.CFG /LOCKOUT EXTRA WORDS", 2, {"DROP.CFG", "/LOCKOUT"}},
      {"DROP.CFG OTHER /LOCKOUT", 2, {"DROP.CFG", "OTHER"}},
      {"DROP.CFG/LOCKOUT", 2, {"DROP.CFG/LOCKOUT"}},
      {"/LOCKOUT DROP.CFG", 2, {"/LOCKOUT", "DROP.CFG"}},
      {"\"MY FILE.CFG\" /LOCKOUT", 2, {"\"MY", "FILE.CFG\""}},
      {"A,B;C \"\" '", 3, {"A,B;C", "\"\"", "'"}},
      {"\t\t\t", 2, {}},
      {"   ", 2, {}},
      {"", 2, {}},
      {"ONE TWO THREE", 0, {}},
      {"ONE TWO THREE", 1, {"ONE"}},
      {"ONE TWO THREE", 3, {"ONE", "TWO", "THREE"}},
      {"a b c d e f g h i j k l m n o p q",
       40,
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
        "o"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tail \"" + c.tail + "\" limit " + std::to_string(c.limit));
    CommandWords words =
        SplitCommandTail(c.tail, static_cast<int16_t>(c.limit));
    // A wrong count ends the whole test here, before the slots are compared.
    ASSERT_EQ(words.count, static_cast<int16_t>(c.words.size()));
    // Goes through all 15 slots, not only the filled ones, so a word stored past the count would
    // be noticed.
    for (int slot = 1; slot <= kCommandWordSlots; ++slot) {
      const std::string expected =
          slot <= static_cast<int>(c.words.size()) ? c.words[slot - 1] : "";
      EXPECT_EQ(words.Slot(slot), expected) << "slot " << slot;
    }
  }
  EXPECT_EQ(SplitCommandTail("A B", 2).Slot(0), "");
  EXPECT_EQ(SplitCommandTail("A B", 2).Slot(16), "");
}

}  // namespace
}  // namespace kestrum
