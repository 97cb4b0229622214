/*
 * Builds the DOS paths of the BBS's own files once, in the constructor, and keeps them as strings;
 * DisplayFile later joins a name and an extension to the stored display folder.
 */
#include "common/setup.h"

#include "platform/base/text.h"

namespace bbs {

Setup::Setup(const Config& config)
    : callers_log_(base::Trim(config.BbsDir()) + "\\MWORK\\CALLERS.LOG"),
      tribbs_sys_(base::Trim(config.SysFileDir()) + "\\TRIBBS.SYS"),
      user_file_(config.BbsDir() + "\\MWORK\\USERS.DAT"),
      drop_data_file_(base::Trim(config.DataFile())),
      display_folder_(config.BbsDir() + "\\DISPLAY") {}

std::string Setup::DisplayFile(std::string_view name,
                               std::string_view extension) const {
  std::string path = display_folder_;
  path += '\\';
  path += name;
  path += extension;
  return path;
}

}  // namespace bbs
