// The system clock as DOS programs read it: the host's local time.
#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <ctime>
#include <string>

namespace dos {

class Clock {
 public:
  virtual ~Clock() = default;
  // The date as "mm-dd-yyyy".
  virtual std::string Date() = 0;
  // The time as "hh:mm:ss" on the 24-hour clock.
  virtual std::string Time() = 0;
};

// The host's local time (localtime, honouring TZ), read afresh on every call.
class SystemClock : public Clock {
 public:
  std::string Date() override;
  std::string Time() override;
};

// `time` in the host's local time (honouring TZ) as strftime's `format`
// writes it, up to 40 characters.
std::string LocalTimeText(std::time_t time, const char* format);

}  // namespace dos

#endif  // PLATFORM_CLOCK_H_
