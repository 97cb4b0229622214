#include "editor/editor_run.h"

#include <utility>

#include "platform/base/text.h"

namespace kestrum {

EditorRun::EditorRun(bbs::StepRunner& steps, bbs::Config config,
                     std::string config_name)
    : steps_(steps),
      config_(std::move(config)),
      config_name_(std::move(config_name)) {
  data_file_ = bbs::Trim(config_.DataFile());
  config_.SetLine(13, data_file_);
  users_path_ = config_.BbsDir() + std::string(kUsersFileTail);
}

EditorRun::EditorRun(bbs::StepRunner& steps, std::string data_file,
                     std::string users_path)
    : steps_(steps),
      data_file_(std::move(data_file)),
      users_path_(std::move(users_path)) {}

void EditorRun::SetErrorTag(bbs::ErrorTag tag) {
  switch (tag) {
    case bbs::ErrorTag::kNoDataFileForLockout:
      steps_.SetTag(tag, data_file_);
      return;
    case bbs::ErrorTag::kNoUsersDat:
      steps_.SetTag(tag, users_path_);
      return;
    default:
      steps_.SetTag(tag);
      return;
  }
}

}  // namespace kestrum
