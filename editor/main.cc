// kestrum: the drop data editor of a TriBBS BBS, and its lockout sweep.
#include <csignal>

#include "editor/gnu_options.h"
#include "editor/kestrum_run.h"
#include "platform/command_tail.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output must not end the run part way.
  std::signal(SIGPIPE, SIG_IGN);
  dos::StreamConsole console;
  if (!kestrum::AnswerGnuOption(argc, argv, console)) {
    kestrum::RunKestrum(console, dos::ReadCommandTail(argc, argv));
  }
  return 0;
}
