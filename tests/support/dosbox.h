// DOSBox run headless on host directories, for tests in which real DOS
// writes and reads the files that the programs work on.
//
// A DosBox is a configuration file: surface output, no sound, the fastest
// CPU, and each drive a host directory mounted in [autoexec]. Run() starts a
// fresh DOSBox that CALLs one batch file and exits (without CALL, the batch
// file would take the place of the command line's "exit" and DOSBox would
// stay up). Every run is bounded by `timeout -k`: DOSBox ignores SIGTERM while
// a batch file loops, so the kill follows. The SDL drivers are the dummy ones,
// so no display or sound device is needed, and HOME is the configuration's
// folder, so that no configuration of the user's takes part.
//
// DOSBox reads a drive's directory once and keeps the listing: a file that a
// host program creates while DOSBox runs is seen there only after RESCAN on
// that drive. A fresh DOSBox for each step never meets this.
#ifndef TESTS_SUPPORT_DOSBOX_H_
#define TESTS_SUPPORT_DOSBOX_H_

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

// Whether the dosbox command is on this machine.
bool HaveDosBox();

// A DOSBox configuration: the headless settings, then an [autoexec] that
// mounts each of `drives` (letter to host directory).
std::string DosBoxConfText(const std::map<char, std::string>& drives);

// The environment that keeps a DOSBox headless: dummy SDL drivers, and HOME
// `home`, so that no configuration of the user's takes part.
std::map<std::string, std::string> DosBoxEnvironment(const std::string& home);

class DosBox {
 public:
  // Writes the configuration to `dir`/dosbox.conf.
  DosBox(const std::string& dir, const std::map<char, std::string>& drives);

  const std::string& conf_path() const { return conf_path_; }

  // DosBoxEnvironment with HOME the configuration's folder.
  std::map<std::string, std::string> Environment() const;

  // The command line that CALLs `batch` (a DOS path, arguments may follow)
  // in a DOSBox on this configuration and exits; DOSBox is killed after
  // `limit_seconds`.
  std::vector<std::string> Command(const std::string& batch,
                                   int limit_seconds) const;

  // Runs that command line and waits for DOSBox to end. The exit code is
  // timeout's: 124 or 137 when DOSBox had to be stopped.
  ProgramRun Run(const std::string& batch, int limit_seconds = 60) const;

 private:
  std::string dir_;
  std::string conf_path_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_DOSBOX_H_
