/*
 * Checks the drop event line from its parts up to the whole: the ISO time with its offset, the
 * complete line with and without its optional fields, and the quoting of user names. The times are
 * fixed values, so no result depends on the clock or the time zone of the machine.
 */
#include "notifier/drop_event.h"

#include <ctime>
#include <string>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

// Takes the calendar year and a month from 1, and shifts both to what std::tm stores: 2027 becomes
// 127 and January 0.
std::tm Local(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

TEST(DropEventTest, IsoTimeWithItsOffset) {
  EXPECT_EQ(IsoTimeText(Local(2027, 1, 4, 18, 41, 15), 3600),
            "2027-01-04T18:41:15+01:00");
  EXPECT_EQ(IsoTimeText(Local(2027, 7, 4, 8, 1, 5), -(9 * 3600 + 30 * 60)),
            "2027-07-04T08:01:05-09:30");
  EXPECT_EQ(IsoTimeText(Local(2027, 12, 31, 23, 59, 59), 0),
            "2027-12-31T23:59:59+00:00");
}

TEST(DropEventTest, TheLine) {
  DropEvent event{
      "2027-01-04T18:41:15+01:00", 4711, 2, "JOHN DOE", 3, "203.0.113.7"};
  EXPECT_EQ(DropEventLine(event),
            "2027-01-04T18:41:15+01:00 tolvane[4711]: drop node=2 "
            "user=\"JOHN DOE\" count=3 ip=203.0.113.7\n");
  // Without its optional values the line keeps both keys and shows "-", so the fields stay in
  // place.
  event.count.reset();
  event.address.reset();
  EXPECT_EQ(DropEventLine(event),
            "2027-01-04T18:41:15+01:00 tolvane[4711]: drop node=2 "
            "user=\"JOHN DOE\" count=- ip=-\n");
}

TEST(DropEventTest, TheNameStaysInsideItsQuotesOnOneLine) {
  struct Case {
    std::string cp437;
    std::string quoted;
  };
  // One literal is split after \x99 because a hex escape would take the digits of "2027" too; the
  // explicit length 5 keeps the zero byte in the last name.
  const Case kCases[] = {
      {"JOHN DOE", "JOHN DOE"},
      {"A \"B\" C", "A \\\"B\\\" C"},
      {"BACK\\SLASH", "BACK\\\\SLASH"},
      {"J\x94RG", "J\xC3\xB6RG"},  // ö
      {"EVIL\n2027 ip=1.2.3.4",
       "EVIL\xE2\x97\x99"
       "2027 ip=1.2.3.4"},
      {"ESC\x1b[2J", "ESC\xE2\x86\x90[2J"},  // ESC as ←
      {std::string("NUL\0X", 5), "NUL X"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(QuotedUserName(c.cp437), c.quoted);
  }
}

}  // namespace
}  // namespace tolvane
