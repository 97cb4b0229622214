// The state of one Kestrum run, handed from start-up to the mode it chose.
//
// Start-up (RunKestrum, editor/kestrum_run.h) reads the configuration through
// the shared configuration step and makes the run from it: DataFile trimmed,
// the users path. The mode (the browser or the lockout sweep) reads it and
// sets the error tag before each of its steps through it. When a step fails
// it throws dos::Failure (or any std::exception); the run's step runner
// catches it, prints the message that the error tag selects (kMessages) in
// colour 12 on 0 on the console the step printed on, and ends the run.
#ifndef EDITOR_RUN_EDITOR_RUN_H_
#define EDITOR_RUN_EDITOR_RUN_H_

#include <string>
#include <string_view>

#include "common/config.h"
#include "common/drop_file.h"
#include "common/setup.h"
#include "platform/console.h"
#include "shell/banner.h"
#include "shell/step_runner.h"

namespace kestrum {

// The message of each error tag; none lets the run go on. Any other tag
// gives shell::kUnknownErrorMessage.
inline constexpr std::string_view kFileNotFound = "File Not Found - ";
inline constexpr shell::TagMessage kMessages[] = {
    {shell::ErrorTag::kNoConfig, kFileNotFound, true},
    {shell::ErrorTag::kConfigurationError, "Error in Configuration File!"},
    {shell::ErrorTag::kNoDataFileForLockout, kFileNotFound, true},
    {shell::ErrorTag::kNoUsersDat, kFileNotFound, true},
    {shell::ErrorTag::kNoJournal, kFileNotFound, true},
};

class EditorRun {
 public:
  // The run of `config` (the 15 lines as read from the file `config_name`,
  // a DOS path as typed): line 13, DataFile, is trimmed in it, and the users
  // path is the set-up's user file.
  EditorRun(shell::StepRunner& steps, bbs::Config config,
            std::string config_name = "");
  // A run on these two files, with an empty configuration.
  EditorRun(shell::StepRunner& steps, std::string data_file,
            std::string users_path);
  EditorRun(const EditorRun&) = delete;
  EditorRun& operator=(const EditorRun&) = delete;

  shell::StepRunner& steps() { return steps_; }
  // The line-mode console the run began with.
  dos::Console& console() { return steps_.console(); }

  const shell::Banner& banner() const;
  int label_colour() const { return dos::kBrightGreen; }  // browser labels
  int value_colour() const { return dos::kBrightWhite; }  // browser values

  // The 15 configuration lines as read, except line 13 (DataFile), trimmed.
  const bbs::Config& config() const { return config_; }
  // The BBS's files where the configuration puts them.
  const bbs::Setup& setup() const { return setup_; }
  // The configuration file's DOS path as typed, for warnings on its lines.
  const std::string& config_name() const { return config_name_; }
  // DataFile, trimmed: the DOS path that both modes open and messages show.
  const std::string& data_file() const { return data_file_; }
  // BbsDir as read + "\MWORK\USERS.DAT": the DOS path of the BBS user file.
  const std::string& users_path() const { return users_path_; }

  // Sets the error tag in force; the tags that name a file name the drop
  // data file or the users path, resolved now and given back.
  dos::DosPath SetErrorTag(shell::ErrorTag tag);
  // Sets the error tag in force naming `file` (a DOS path, such as the
  // journal's that the lockout derives), resolved now and given back.
  dos::DosPath SetErrorTag(shell::ErrorTag tag, std::string_view file);

 private:
  shell::StepRunner& steps_;
  bbs::Config config_;
  bbs::Setup setup_;
  std::string config_name_;
  std::string data_file_;
  std::string users_path_;
};

// The drop data file as a mode opened it, with its record count.
struct OpenedDropData {
  bbs::DropFile file;
  int16_t record_count;
};

// Opens the drop data file `path` with `access` and takes its record count,
// which fails when count + 1 does not fit in 16 bits.
OpenedDropData OpenDropData(const dos::DosPath& path, bbs::DropAccess access);

}  // namespace kestrum

#endif  // EDITOR_RUN_EDITOR_RUN_H_
