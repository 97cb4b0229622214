/*
 * Formats local time in one helper, which SystemClock calls with the current time.
 */
#include "platform/clock.h"

#include <ctime>

namespace dos {

std::string LocalTimeText(std::time_t time, const char* format) {
  std::tm local{};
  // Fills `local` instead of the static buffer that localtime shares.
  localtime_r(&time, &local);
  char text[40];
  size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

std::string SystemClock::Date() {
  return LocalTimeText(std::time(nullptr), "%m-%d-%Y");
}

std::string SystemClock::Time() {
  return LocalTimeText(std::time(nullptr), "%H:%M:%S");
}

}  // namespace dos
