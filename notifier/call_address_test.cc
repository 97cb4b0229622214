#include "notifier/call_address.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

// A source that answers from a script, one answer a sample, and notes the
// reference time of each.
struct Script {
  std::vector<std::optional<std::string>> answers;
  std::vector<LocalTime> asked;
  size_t next = 0;
  CallAddress::Sampler Sampler() {
    return [this](const AddressSource&, const LocalTime& when) {
      asked.push_back(when);
      AddressSample sample;
      if (next < answers.size()) sample.address = answers[next++];
      return sample;
    };
  }
};

TEST(CallAddressTest, TheLastAddressSeenInTheCallStays) {
  Script script;
  script.answers = {"203.0.113.7", std::nullopt, std::nullopt, "198.51.100.2",
                    std::nullopt};
  CallAddress address(AddressSource{AddressFrom::kPort, 2323, ""},
                      script.Sampler());
  address.LogWritten();  // no call yet: nothing is sampled
  EXPECT_TRUE(script.asked.empty());
  const LocalTime begin{2027, 1, 4, 18, 30, 0};
  address.Began(begin);
  EXPECT_EQ(address.seen().address, "203.0.113.7");
  address.LogWritten();  // the connection is gone: the address stays
  address.LogWritten();
  EXPECT_EQ(address.seen().address, "203.0.113.7");
  // The next call forgets the last one's address.
  address.Began(LocalTime{2027, 1, 4, 19, 0, 0});
  EXPECT_EQ(address.seen().address, "198.51.100.2");
  address.Began(LocalTime{2027, 1, 4, 19, 30, 0});
  EXPECT_EQ(address.seen().address, std::nullopt);
  ASSERT_EQ(script.asked.size(), 5u);
  EXPECT_EQ(script.asked[1], begin);  // a log is read as of the call's begin
}

}  // namespace
}  // namespace tolvane
