// The lines a run leaves on standard error.
#include "shell/step_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/failure.h"
#include "tests/support/recording_console.h"

namespace shell {
namespace {

constexpr TagMessage kTable[] = {
    {ErrorTag::kConfigurationError, "Error in Configuration File!"},
};

TEST(StepRunnerLines, EachIsOneLineWhateverBytesItsValuesBring) {
  testing_support::RecordingConsole console;
  std::ostringstream err;
  StepRunner steps("kestrum", kTable, console, err);
  steps.SetTag(ErrorTag::kConfigurationError, "C:\\BBS\\KESTRUM.CFG");
  // An LF would make a second "kestrum:" line, ESC ] ... BEL retitle the
  // terminal.
  steps.Run([] {
    throw dos::Failure(
        dos::FailureDetail{.line = 15,
                           .value = "4\nkestrum: forged\x1b]0;x\x07",
                           .reason = "does not fit 16 bits"});
  });
  steps.Warn("a\rb");
  steps.Note("created C:\\BBS\\DROP.DAT (/srv/BBS/DROP.DAT)");
  steps.Finish();
  EXPECT_EQ(err.str(),
            "kestrum: C:\\BBS\\KESTRUM.CFG line 15: "
            "4\u25D9kestrum: forged\u2190]0;x\u2022: does not fit 16 bits\n"
            "kestrum: warning: a\u266Ab\n"
            "kestrum: created C:\\BBS\\DROP.DAT (/srv/BBS/DROP.DAT)\n");
  EXPECT_EQ(console.text(), "{12}Error in Configuration File!\n");
}

TEST(StepRunnerLines, ToldFailuresNameBothPathsAndLeaveTheConsole) {
  testing_support::RecordingConsole console;
  std::ostringstream err;
  StepRunner steps("kestrum", kTable, console, err);
  const dos::DosPath config = dos::DosPath::Resolve("\\KESTRUM.CFG");
  EXPECT_EQ(config.host(), "/KESTRUM.CFG");
  dos::FailureDetail refusal = config.Names();
  refusal.line = 11;
  refusal.value = "\"DAT = YES\"";
  refusal.reason = "not DAT=YES";
  steps.Tell(dos::Failure(refusal));
  steps.Finish();
  EXPECT_EQ(err.str(),
            "kestrum: \\KESTRUM.CFG (/KESTRUM.CFG) line 11: \"DAT = YES\": "
            "not DAT=YES\n");
  EXPECT_EQ(console.text(), "");
}

// The one error rule: the message depends on the tag alone, whatever the
// failure; only the table's kGoOn tags let the run go on; the detail waits
// for Finish.
TEST(StepRunnerRule, MessageAndNextByTheTagAloneWhateverTheFailure) {
  constexpr TagMessage kMessages[] = {
      {ErrorTag::kNoConfig, "File Not Found - ", true},
      {ErrorTag::kConfigurationError, "Error in Configuration File!"},
      {ErrorTag::kNoScreen, "File Not Found - ", true, Next::kGoOn},
  };
  const std::function<void()> failures[] = {
      [] { throw dos::Failure("gone"); },
      [] { throw std::runtime_error("gone"); },
      [] { throw 42; },
  };
  struct Case {
    ErrorTag tag;
    std::string file;
    std::string console;
    Next next;
  } cases[] = {
      {ErrorTag::kNoConfig, "C:\\X.CFG", "{12}File Not Found - C:\\X.CFG\n",
       Next::kFinish},
      {ErrorTag::kConfigurationError, "C:\\X.CFG",
       "{12}Error in Configuration File!\n", Next::kFinish},
      {ErrorTag::kNoScreen, "C:\\DROP.ANS",
       "{12}File Not Found - C:\\DROP.ANS\n{15}", Next::kGoOn},
      {ErrorTag::kNone, "", "{12}" + std::string(kUnknownErrorMessage) + "\n",
       Next::kFinish},
      {ErrorTag::kNoUsersDat, "C:\\U.DAT",
       "{12}" + std::string(kUnknownErrorMessage) + "\n", Next::kFinish},
  };
  for (const Case& c : cases) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(static_cast<int>(c.tag));
      testing_support::RecordingConsole console(
          testing_support::RecordingConsole::Marks::kEveryColour);
      std::ostringstream err;
      StepRunner steps("prog", kMessages, console, err);
      steps.SetTag(c.tag, c.file);
      EXPECT_EQ(steps.Run(failure), c.next);
      EXPECT_EQ(console.text(), c.console);
      EXPECT_EQ(err.str(), "");
      ASSERT_EQ(steps.diagnostics().size(), 1u);
      EXPECT_EQ(steps.diagnostics()[0].rfind("prog: ", 0), 0u);
    }
  }
}

// A failure names its file from where it is thrown; one that names none
// took place in the file of the tag, by its DOS name; a step that ends
// normally goes on and keeps nothing.
TEST(StepRunnerRule, TheDetailLineOfEachKindOfFailure) {
  constexpr TagMessage kMessages[] = {
      {ErrorTag::kNoLog, "File Not Found - ", true, Next::kGoOn},
  };
  const dos::DosPath named = dos::DosPath::OfHost("/srv/BBS/DROP.LOG");
  struct Case {
    std::function<void()> step;
    std::string line;
  } cases[] = {
      {[] {}, ""},
      {[&named] {
         dos::FailureDetail detail = named.Names();
         detail.reason = "full";
         throw dos::Failure(detail);
       },
       "prog: /srv/BBS/DROP.LOG: full"},
      {[] { throw dos::Failure("gone"); }, "prog: C:\\BBS\\DROP.LOG: gone"},
      {[] { throw std::runtime_error("odd"); }, "prog: odd"},
      {[] { throw 42; }, "prog: unknown failure"},
  };
  for (const Case& c : cases) {
    testing_support::RecordingConsole console;
    std::ostringstream err;
    StepRunner steps("prog", kMessages, console, err);
    steps.SetTag(ErrorTag::kNoLog, "C:\\BBS\\DROP.LOG");
    EXPECT_EQ(steps.Run(c.step), Next::kGoOn);
    steps.Finish();
    EXPECT_EQ(err.str(), c.line.empty() ? "" : c.line + "\n");
    EXPECT_TRUE(steps.diagnostics().empty());
  }
}

}  // namespace
}  // namespace shell
