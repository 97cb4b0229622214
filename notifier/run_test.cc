/*
 * Runs the whole notifier against files in a temporary directory and compares what reaches the
 * console and the disk. The recording console writes a colour change as its number in braces, so
 * colours and text are checked in one string. One group of tests covers the usage screen, a
 * missing configuration and a full run with one failed output. The last test gives a different
 * time at each clock reading to show which reading ends up in which text.
 */
#include "notifier/run.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/base/text.h"
#include "tests/support/bbs_files.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/recording_console.h"
#include "tests/support/scoped_temp_dir.h"

namespace tolvane {
namespace {

using testing_support::FixedClock;
using testing_support::RecordingConsole;
using testing_support::ScopedTempDir;

// The failures' detail is not part of the result: with RunTolvane's default arguments it goes to
// standard error, not to the console.
std::string Transcript(const std::string& tail) {
  RecordingConsole console(RecordingConsole::Marks::kEveryColour);
  FixedClock clock;
  RunTolvane(dos::CommandTail{tail, base::UpperCase(tail)}, console, clock);
  return console.text();
}

const std::string kBanner =
    "{10}Tolvane Version 3.0 by Brannock\n"
    "{15}Brannock's Drop Carrier Notifier\n"
    "Notifies callers and the sysop of dropped carriers.\n" +
    std::string(52, '~') + "\n";

TEST(TolvaneRunColours, UsageScreen) {
  EXPECT_EQ(Transcript(""),
            "{clear}\n"
            "{10}Tolvane Version 3.0 by Brannock\n"
            "{15}Brannock's Drop Carrier Notifier\n"
            "Notifies callers and the sysop of dropped carriers.\n"
            "\n"
            "{10}Usage: {14}TOLVANE filename\n"
            "\n"
            "{9}Where filename is the name of the configuration file.\n"
            "{7}");
}

TEST(TolvaneRunColours, ErrorsInBrightRedAndTheFinishInGrey) {
  EXPECT_EQ(Transcript("/no/such/tolvane.cfg"),
            kBanner +
                "Reading Configuration File...\n"
                "{12}File Not Found - /NO/SUCH/TOLVANE.CFG\n{7}");
}

TEST(TolvaneRunColours, AFullRunWithAFailedScreenKind) {
  ScopedTempDir dir;
  const std::string root = dir.path();
  dir.WriteFile("MWORK/CALLERS.LOG", "Loss of carrier detected!\r\n");
  std::string sys;
  for (int i = 1; i <= 19; ++i) sys += "L" + std::to_string(i) + "\r\n";
  dir.WriteFile("TRIBBS.SYS", "17\r\nAnn\r\n" + sys);
  dir.WriteFile("DROP.ASC", "Bye\r\n");
  dir.MakeDir("DISPLAY");
  // NONE.ANS is never made, so the .ANS screen fails while the .BBS screen, both notice forms and
  // the log must still be written. Entries 13 and 14 are the drop data file and the log.
  dir.WriteFile(
      "TOLVANE.CFG",
      testing_support::ConfigText(
          {root, root, root + "/NONE.ANS", root + "/DROP.ASC", "", "RED",
           "GREEN", "1", "SYSOPSCREEN=YES", "RIP=NO", "DAT=YES", "LOG=YES",
           root + "/DROP.DAT", root + "/drop.log"}));
  const std::string upper_root = base::UpperCase(root);
  // The missing screen is named as the configuration has it, but the log's name is shown in upper
  // case, hence root in one place and upper_root in the other.
  EXPECT_EQ(Transcript(root + "/TOLVANE.CFG"),
            kBanner +
                "Reading Configuration File...\n"
                "Searching for Carrier Loss...\n"
                "{12}Carrier Loss Has Been Detected!!!\n"
                "{15}Reading Caller Information...\n"
                "Sending Drop Screens to: {10}Ann\n"
                "{15}{12}File Not Found - " +
                root +
                "/NONE.ANS\n"
                "{15}Notifying L16 of carrier loss...\n"
                "Writing Log: {10}" +
                upper_root +
                "/DROP.LOG\n"
                "{15}{7}");
  // The caller number 17 from the first line of TRIBBS.SYS names the screen, and the sysop number
  // 1 names the notice.
  EXPECT_EQ(dir.ReadFile("DISPLAY/17.BBS"), "Bye\r\n");
  EXPECT_FALSE(dir.Exists("DISPLAY/17.ANS"));
  EXPECT_TRUE(dir.Exists("DISPLAY/1.ANS"));
  EXPECT_TRUE(dir.Exists("drop.log"));
  EXPECT_EQ(dir.ReadFile("DROP.DAT").size(), 60u);
}

// Gives the times in turn, the last one from then on.
class TickingClock : public dos::Clock {
 public:
  explicit TickingClock(std::vector<std::string> times)
      : times_(std::move(times)) {}
  std::string Date() override { return "03-15-2026"; }
  std::string Time() override {
    std::string time = times_[next_];
    // The index stops at the last time instead of running off the end. The list must hold at least
    // one time, since the first reading takes element 0.
    if (next_ + 1 < times_.size()) ++next_;
    return time;
  }

 private:
  std::vector<std::string> times_;
  size_t next_ = 0;
};

// The hour of the drop comes from the first reading of the clock; DropTime's
// minutes and seconds from the next, and each report from a reading of its
// own.
TEST(TolvaneRunClock, EachTimeTextReadsTheClockAfresh) {
  ScopedTempDir dir;
  const std::string root = dir.path();
  dir.WriteFile("MWORK/CALLERS.LOG", "Loss of carrier detected!\r\n");
  std::string sys = "17\r\nAnn\r\n";
  // Counting from 3 makes each name match its line number, unlike in the test above.
  for (int i = 3; i <= 19; ++i) sys += "L" + std::to_string(i) + "\r\n";
  dir.WriteFile("TRIBBS.SYS", sys);
  dir.MakeDir("DISPLAY");
  // Neither drop screen source exists, so both kinds fail without taking a clock reading, and the
  // notice forms get the third and fourth times. The colours are left empty, and the time then
  // stands right after its label in the .ANS form too.
  dir.WriteFile("TOLVANE.CFG",
                testing_support::ConfigText(
                    {root, root, root + "/NONE.ANS", root + "/NONE.ASC", "", "",
                     "", "1", "SYSOPSCREEN=YES", "RIP=NO", "DAT=YES", "LOG=YES",
                     root + "/DROP.DAT", root + "/DROP.LOG"}));
  RecordingConsole console(RecordingConsole::Marks::kEveryColour);
  TickingClock clock(
      {"12:59:59", "13:00:01", "13:00:02", "13:00:03", "13:00:04"});
  const std::string cfg = root + "/TOLVANE.CFG";
  RunTolvane(dos::CommandTail{cfg, cfg}, console, clock);

  // Hour 12 comes from 12:59:59 and the rest from 13:00:01, which gives 12:00:01 pm. The reports
  // keep that hour as well: 13:00:02 becomes 12:00:02 pm.
  EXPECT_EQ(dir.ReadFile("DROP.DAT").substr(40, 12), " 12:00:01 pm");
  // Gives the text between the label, which is 18 bytes long, and the end of its line. A report
  // without the label gives an empty string, so the comparison fails with a readable message.
  auto report_time = [&dir](const std::string& file) {
    std::string text = dir.ReadFile(file);
    size_t at = text.find("Time Dropped....: ");
    return at == std::string::npos
               ? std::string()
               : text.substr(at + 18, text.find('\r', at) - at - 18);
  };
  EXPECT_EQ(report_time("DISPLAY/1.ANS"), "12:00:02 pm");
  EXPECT_EQ(report_time("DISPLAY/1.BBS"), "12:00:03 pm");
  EXPECT_EQ(report_time("DROP.LOG"), "12:00:04 pm");
}

}  // namespace
}  // namespace tolvane
