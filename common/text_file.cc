/*
 * Opens a file and sets a line reader over it.
 */
#include "common/text_file.h"

namespace bbs {

TextFile::TextFile(const dos::DosPath& path, dos::OpenMode mode)
    : file_(dos::SharedFile::Open(path, mode)),
      source_(file_),
      reader_(source_) {}

}  // namespace bbs
