// The BBS's own files, where the configuration puts them.
//
// Each is a DOS path made by appending a fixed tail to a configured
// directory, with no separator added or removed:
//
//   callers log  BbsDir trimmed      + "\MWORK\CALLERS.LOG"
//   TRIBBS.SYS   SysFileDir trimmed  + "\TRIBBS.SYS"
//   user file    BbsDir as read      + "\MWORK\USERS.DAT"
//   display      BbsDir as read      + "\DISPLAY\" + name + extension
//
// and the drop data file is DataFile (line 13) trimmed.
#ifndef COMMON_SETUP_H_
#define COMMON_SETUP_H_

#include <string>
#include <string_view>

#include "common/config.h"

namespace bbs {

class Setup {
 public:
  Setup() = default;  // before the configuration is read: every path empty
  explicit Setup(const Config& config);

  const std::string& callers_log() const { return callers_log_; }
  const std::string& tribbs_sys() const { return tribbs_sys_; }
  const std::string& user_file() const { return user_file_; }
  // DataFile trimmed: the DOS path that both programs open and messages show.
  const std::string& drop_data_file() const { return drop_data_file_; }
  // The folder of the personal display files, without a trailing "\".
  const std::string& display_folder() const { return display_folder_; }

  // A personal display file: `name` (a user number) and `extension`
  // (".ANS") in the display folder.
  std::string DisplayFile(std::string_view name,
                          std::string_view extension) const;

 private:
  std::string callers_log_;
  std::string tribbs_sys_;
  std::string user_file_;
  std::string drop_data_file_;
  std::string display_folder_;
};

}  // namespace bbs

#endif  // COMMON_SETUP_H_
