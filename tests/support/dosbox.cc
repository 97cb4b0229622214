/*
 * Writes a DOSBox configuration and runs batch files under it through RunProgram. The constructor
 * must have written the file before Run uses it, and Run takes its arguments and environment from
 * Command and Environment, so a test that starts DOSBox itself can use the same ones.
 */
#include "tests/support/dosbox.h"

#include <cstdlib>
#include <fstream>

namespace testing_support {

bool HaveDosBox() {
  // The shell's exit status is 0 only when it finds the command.
  return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

std::string DosBoxConfText(const std::map<char, std::string>& drives) {
  std::string conf =
      "[sdl]\noutput=surface\n"
      "[mixer]\nnosound=true\n"
      "[cpu]\ncycles=max\n"
      "[autoexec]\n";
  for (const auto& [letter, dir] : drives) {
    conf += std::string("mount ") + letter + " \"" + dir + "\"\n";
  }
  return conf;
}

DosBox::DosBox(const std::string& dir,
               const std::map<char, std::string>& drives)
    : dir_(dir), conf_path_(dir + "/dosbox.conf") {
  // The temporary stream closes at the end of this statement, so the file is complete when the
  // constructor returns.
  std::ofstream(conf_path_, std::ios::binary) << DosBoxConfText(drives);
}

std::map<std::string, std::string> DosBoxEnvironment(const std::string& home) {
  return {{"SDL_VIDEODRIVER", "dummy"},
          {"SDL_AUDIODRIVER", "dummy"},
          {"HOME", home}};
}

std::map<std::string, std::string> DosBox::Environment() const {
  return DosBoxEnvironment(dir_);
}

std::vector<std::string> DosBox::Command(const std::string& batch,
                                         int limit_seconds) const {
  // timeout sends SIGTERM at the limit and SIGKILL 5 seconds later.
  return {"timeout",       "-k",    "5",        std::to_string(limit_seconds),
          "dosbox",        "-conf", conf_path_, "-c",
          "CALL " + batch, "-c",    "exit"};
}

ProgramRun DosBox::Run(const std::string& batch, int limit_seconds) const {
  std::vector<std::string> command = Command(batch, limit_seconds);
  RunOptions options;
  options.cwd = dir_;
  options.env = Environment();
  return RunProgram(command[0], {command.begin() + 1, command.end()}, options);
}

}  // namespace testing_support
