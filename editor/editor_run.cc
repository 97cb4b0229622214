/*
 * Sets up a run's state from a configuration or directly from two paths, attaches the fitting path
 * to an error tag, and opens the drop data with its record count checked.
 */
#include "editor/editor_run.h"

#include <utility>

#include "editor/about.h"
#include "editor/record_count.h"
#include "platform/base/text.h"

namespace kestrum {

EditorRun::EditorRun(shell::StepRunner& steps, bbs::Config config,
                     std::string config_name)
    : steps_(steps),
      config_(std::move(config)),
      config_name_(std::move(config_name)) {
  data_file_ = base::Trim(config_.DataFile());
  config_.SetLine(13, data_file_);
  setup_ = bbs::Setup(config_);
  users_path_ = setup_.user_file();
}

EditorRun::EditorRun(shell::StepRunner& steps, std::string data_file,
                     std::string users_path)
    : steps_(steps),
      data_file_(std::move(data_file)),
      users_path_(std::move(users_path)) {}

const shell::Banner& EditorRun::banner() const { return KestrumAbout().banner; }

// Only the two tags about a missing file carry a path.
void EditorRun::SetErrorTag(shell::ErrorTag tag) {
  switch (tag) {
    case shell::ErrorTag::kNoDataFileForLockout:
      steps_.SetTag(tag, data_file_);
      return;
    case shell::ErrorTag::kNoUsersDat:
      steps_.SetTag(tag, users_path_);
      return;
    default:
      steps_.SetTag(tag);
      return;
  }
}

OpenedDropData OpenDropData(EditorRun& run, bbs::DropAccess access) {
  const std::string host_path = run.HostPath(run.data_file());
  bbs::DropFile file = bbs::DropFile::Open(host_path, access);
  // Counted before `file` is moved into the result.
  const int16_t count = CheckedRecordCount(file.RecordCount(), host_path);
  return {std::move(file), count};
}

}  // namespace kestrum
