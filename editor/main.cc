// kestrum: the drop data editor of a TriBBS BBS, and its lockout sweep.
#include <csignal>
#include <iostream>
#include <sstream>
#include <string_view>

#include "editor/about.h"
#include "editor/kestrum_run.h"
#include "editor/setup_check.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/standard_descriptors.h"
#include "shell/gnu_options.h"

int main(int argc, char** argv) {
  // Before any file opens: a closed standard descriptor would be taken by
  // the first file, and the console would write into it.
  if (!dos::OpenClosedStandardDescriptors()) return 0;
  // A closed pipe on standard output must not end the run part way.
  std::signal(SIGPIPE, SIG_IGN);
  dos::StreamConsole console;
  if (argc >= 2 && std::string_view(argv[1]) == "--check") {
    if (argc != 3) {
      std::cerr << "kestrum: --check takes one configuration file (kestrum "
                   "--check FILENAME)\n";
      return 1;
    }
    const int status =
        kestrum::CheckSetup(argv[2], console, bbs::CheckLayoutFor(1));
    console.Finish();
    return status;
  }
  if (!shell::AnswerGnuOption(argc, argv, kestrum::KestrumAbout(), console)) {
    // The failure's detail goes to standard error after the last console
    // byte, and after the browser has given the terminal back.
    std::ostringstream details;
    kestrum::RunKestrum(console, dos::ReadCommandTail(argc, argv), details);
    console.Finish();
    std::cerr << details.str() << std::flush;
  }
  return 0;
}
