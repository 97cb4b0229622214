#include "common/text_file.h"

namespace bbs {

TextFile::TextFile(const std::string& host_path, dos::OpenMode mode)
    : file_(dos::SharedFile::Open(host_path, mode)),
      source_(file_),
      reader_(source_) {}

}  // namespace bbs
