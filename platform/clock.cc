#include "platform/clock.h"

#include <ctime>

namespace dos {
namespace {

std::string Format(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

}  // namespace

std::string SystemClock::Date() { return Format("%m-%d-%Y"); }

std::string SystemClock::Time() { return Format("%H:%M:%S"); }

}  // namespace dos
