/*
 * Builds the state that a mode works from and ties each file it opens to the error tag that names
 * it. The paths are fixed at construction and resolved when a tag is set.
 */
#include "editor/run/editor_run.h"

#include <utility>

#include "editor/run/about.h"
#include "editor/users/record_count.h"

namespace kestrum {

EditorRun::EditorRun(shell::StepRunner& steps, bbs::Config config,
                     std::string config_name)
    : steps_(steps),
      config_(std::move(config)),
      config_name_(std::move(config_name)) {
  setup_ = bbs::Setup(config_);
  data_file_ = setup_.drop_data_file();
  config_.SetLine(13, data_file_);
  users_path_ = setup_.user_file();
}

EditorRun::EditorRun(shell::StepRunner& steps, std::string data_file,
                     std::string users_path)
    : steps_(steps),
      data_file_(std::move(data_file)),
      users_path_(std::move(users_path)) {}

const shell::Banner& EditorRun::banner() const { return KestrumAbout().banner; }

dos::DosPath EditorRun::SetErrorTag(shell::ErrorTag tag) {
  dos::DosPath file;
  switch (tag) {
    case shell::ErrorTag::kNoDataFileForLockout:
      file = dos::DosPath::Resolve(data_file_);
      break;
    case shell::ErrorTag::kNoUsersDat:
      file = dos::DosPath::Resolve(users_path_);
      break;
    default:
      break;
  }
  // Set after resolving, so a path that fails to resolve leaves the earlier tag in force.
  steps_.SetTag(tag, file.dos());
  return file;
}

dos::DosPath EditorRun::SetErrorTag(shell::ErrorTag tag,
                                    std::string_view file) {
  dos::DosPath path = dos::DosPath::Resolve(file);
  steps_.SetTag(tag, path.dos());
  return path;
}

OpenedDropData OpenDropData(const dos::DosPath& path, bbs::DropAccess access) {
  bbs::DropFile file = bbs::DropFile::Open(path, access);
  const int16_t count = CheckedRecordCount(file.RecordCount(), path);
  return {std::move(file), count};
}

}  // namespace kestrum
