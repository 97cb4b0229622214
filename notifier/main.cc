// tolvane: the drop notifier, run after every call to the BBS.
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "notifier/about.h"
#include "notifier/call_watch.h"
#include "notifier/run.h"
#include "notifier/setup_check.h"
#include "platform/clock.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/standard_descriptors.h"
#include "shell/gnu_options.h"

int main(int argc, char** argv) {
  // Before any file opens: a closed standard descriptor would be taken by
  // the first file, and the console would write into it.
  if (!dos::OpenClosedStandardDescriptors()) return 0;
  std::signal(SIGPIPE, SIG_IGN);
  dos::StreamConsole console;
  if (shell::AnswerGnuOption(argc, argv, tolvane::TolvaneAbout(), console)) {
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
    if (argc == 2) {
      std::cerr << "tolvane: --check needs the configuration files to check "
                   "(tolvane --check FILENAME...)\n";
      return 1;
    }
    const std::vector<std::string> configs(argv + 2, argv + argc);
    const int status =
        tolvane::CheckSetup(configs, console, bbs::CheckLayoutFor(1));
    console.Finish();
    return status;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--watch") == 0) {
    return tolvane::WatchCalls({argv + 2, argv + argc}, console, std::cerr);
  }
  dos::SystemClock clock;
  // The failures' detail goes to standard error after the last console byte,
  // so that on a terminal it stands below the run's lines; a wait for a lock
  // is told at once.
  std::ostringstream details;
  tolvane::RunTolvane(dos::ReadCommandTail(argc, argv), console, clock, details,
                      &std::cerr);
  console.Finish();
  std::cerr << details.str() << std::flush;
  return 0;
}
