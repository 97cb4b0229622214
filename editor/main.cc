// kestrum: the drop data editor of a TriBBS BBS, and its lockout sweep.
#include <csignal>

#include "editor/gnu_options.h"
#include "editor/kestrum_run.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
  // Before any file opens: a closed standard descriptor would be taken by
  // the first file, and the console would write into it.
  if (!dos::OpenClosedStandardDescriptors()) return 0;
  // A closed pipe on standard output must not end the run part way.
  std::signal(SIGPIPE, SIG_IGN);
  dos::StreamConsole console;
  if (!kestrum::AnswerGnuOption(argc, argv, console)) {
    kestrum::RunKestrum(console, dos::ReadCommandTail(argc, argv));
  }
  return 0;
}
