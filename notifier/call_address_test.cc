#include "notifier/call_address.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

// A source that answers from a script, one answer a sample, on a clock that
// the test sets, and notes the reference time of each sample.
struct Script {
  std::vector<std::optional<std::string>> answers;
  std::vector<LocalTime> asked;
  size_t next = 0;
  std::time_t now = 1000;
  CallAddress Follow(AddressFrom from) {
    return CallAddress(
        AddressSource{from, 2323, "/log"},
        [this](const AddressSource&, const LocalTime& when) {
          asked.push_back(when);
          AddressSample sample;
          if (next < answers.size()) sample.address = answers[next++];
          return sample;
        },
        [this] { return now; });
  }
};

const LocalTime kBegin{2027, 1, 4, 18, 30, 0};

TEST(CallAddressTest, TheLastAddressSeenInTheCallStays) {
  Script script;
  script.answers = {"203.0.113.7", std::nullopt, std::nullopt};
  CallAddress address = script.Follow(AddressFrom::kPort);
  address.Note();  // TRIBBS.SYS written: the caller is on
  script.now = 1010;
  address.Note();  // the callers log written: the connection is gone
  // The call began at 1000; one more look finds nobody.
  EXPECT_EQ(address.Take(1000, kBegin).address, "203.0.113.7");
  EXPECT_EQ(script.asked.size(), 3u);
}

TEST(CallAddressTest, AnAddressSeenBeforeTheCallBeganIsAnotherCallers) {
  Script script;
  script.answers = {"203.0.113.7", std::nullopt, std::nullopt, std::nullopt};
  CallAddress address = script.Follow(AddressFrom::kPort);
  address.Note();  // seen at 1000, during the last call's run
  script.now = 1100;
  address.Note();
  // This call began at 1050, and its caller was never seen.
  EXPECT_EQ(address.Take(1050, kBegin).address, std::nullopt);
  // What was seen is forgotten with the call.
  EXPECT_EQ(address.Take(0, kBegin).address, std::nullopt);
}

TEST(CallAddressTest, ALogIsReadOnceAsOfTheCallsBegin) {
  Script script;
  script.answers = {"198.51.100.2"};
  CallAddress address = script.Follow(AddressFrom::kTcpser);
  address.Note();  // a log is not read at the call's moments
  EXPECT_TRUE(script.asked.empty());
  EXPECT_EQ(address.Take(1000, kBegin).address, "198.51.100.2");
  ASSERT_EQ(script.asked.size(), 1u);
  EXPECT_EQ(script.asked[0], kBegin);
}

}  // namespace
}  // namespace tolvane
