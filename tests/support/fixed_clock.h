// A clock that always reads the same date and time.
#ifndef TESTS_SUPPORT_FIXED_CLOCK_H_
#define TESTS_SUPPORT_FIXED_CLOCK_H_

#include <string>
#include <utility>

#include "platform/clock.h"

namespace testing_support {

class FixedClock : public dos::Clock {
 public:
  explicit FixedClock(std::string time = "13:05:00",
                      std::string date = "03-15-2026")
      : time_(std::move(time)), date_(std::move(date)) {}
  std::string Date() override { return date_; }
  std::string Time() override { return time_; }

 private:
  std::string time_;
  std::string date_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_FIXED_CLOCK_H_
