/*
 * Checks how names become keys and how stored names match them. Each case pairs a stored name with
 * a key and the answer wanted.
 */
#include "common/user_name.h"

#include "gtest/gtest.h"

namespace bbs {
namespace {

TEST(UserName, KeyIsTrimmedAndUpperCased) {
  EXPECT_EQ(UserNameKey("  john smith "), "JOHN SMITH");
  EXPECT_EQ(UserNameKey("\tann\x81"), "\tANN\x81");  // tabs and CP437 stay
  EXPECT_EQ(UserNameKey("   "), "");
}

TEST(UserName, StoredNamesAreTrimmedKeysAreNot) {
  struct Case {
    const char* stored;
    const char* key;
    bool matches;
  } cases[] = {
      {"JOHN SMITH      ", "john smith", true},
      {"  John Smith", "JOHN SMITH", true},
      {"JOHN SMITH", " JOHN SMITH", false},
      {"JOHN SMITH", "JOHN SMITH ", false},
      {"JOHN\tSMITH", "JOHN SMITH", false},
      {"\x81", "\x9a", false},  // no CP437 case folding
      {"", "", true},
  };
  for (const Case& c : cases) {
    // The quotes in the message make a leading or trailing space visible when a case fails.
    EXPECT_EQ(NameMatchesKey(c.stored, c.key), c.matches)
        << '"' << c.stored << "\" ~ \"" << c.key << '"';
  }
  // Both sides carry spaces here, so both must be trimmed to match.
  EXPECT_TRUE(SameUserName(" ann ", "ANN  "));
  EXPECT_FALSE(SameUserName("ann", "anne"));
}

}  // namespace
}  // namespace bbs
