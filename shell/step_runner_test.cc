// The lines a run leaves on standard error.
#include "shell/step_runner.h"

#include <gtest/gtest.h>

#include <sstream>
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

}  // namespace
}  // namespace shell
