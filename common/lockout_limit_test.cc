// The lockout limit of configuration line 15, as the sweep reads it.
#include <optional>
#include <string>

#include "common/config.h"
#include "gtest/gtest.h"

namespace kestrum {
namespace {

TEST(KestrumLockoutLimit, SkipsEightCharactersThenReadsARoundedNumber) {
  struct Case {
    std::string line;
    std::optional<int16_t> limit;
  };
  const Case cases[] = {
      {"", 0},
      {"LIMIT =", 0},
      {"LIMIT = ", 0},       // eight characters, nothing after them
      {"     LIMIT = ", 0},  // leading spaces do not count
      {"LIMIT = 3", 3},
      {"   LIMIT = 3", 3},
      {"LIMIT =  12", 12},  // a space, then 12
      {"12345678 12", 12},
      {"LIMIT = 2.5", 2},  // ties to the even number
      {"LIMIT = 3.5", 4},
      {"LIMIT = 3.4999", 3},
      {"LIMIT = X", 0},
      {"LIMIT = 7 drops", 7},
      {"LIMIT = -4", -4},
      {"LIMIT = 32767", 32767},
      {"LIMIT = -32768", -32768},
      {"LIMIT = 40000", std::nullopt},
      {"LIMIT = 32767.5", std::nullopt},
      {"LIMIT = -32768.6", std::nullopt},
      {"LIMIT = 1E9", std::nullopt},
      {"LIMIT = &H10", 16},
      {"LIMIT = &H1F", 31},
      {"LIMIT = &h1f", 31},
      {"LIMIT = &O17", 15},
      {"LIMIT = &o17", 15},
      {"LIMIT = &17", 0},  // "&" alone begins no number
      {"LIMIT = &", 0},
      {"\tLIMIT =3", 3},  // a tab is not skipped: it is one of the 8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bbs::LockoutLimitOf(c.line), c.limit)
        << "line \"" << c.line << "\"";
  }
}

}  // namespace
}  // namespace kestrum
