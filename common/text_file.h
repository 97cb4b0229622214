// A text file of the BBS opened for reading, with its line reader: the one
// way every text file is opened (shared, read-only).
#ifndef COMMON_TEXT_FILE_H_
#define COMMON_TEXT_FILE_H_

#include <string>

#include "common/line_reader.h"
#include "platform/shared_file.h"

namespace bbs {

class TextFile {
 public:
  // Opens `path`; with dos::OpenMode::kReadIfExists a missing file in a
  // directory that exists leaves the TextFile closed (is_open() false) and
  // reads as an empty file. Fails (dos::Failure) as SharedFile::Open; a
  // failure of the file or its reader names both of its paths.
  explicit TextFile(const dos::DosPath& path,
                    dos::OpenMode mode = dos::OpenMode::kReadExisting);
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool is_open() const { return file_.is_open(); }
  LineReader& reader() { return reader_; }
  const dos::SharedFile& file() const { return file_; }

  // Closes the file; a close that reports an error fails.
  void Close() { file_.Close(); }

 private:
  dos::SharedFile file_;
  FileSource source_;
  LineReader reader_;
};

}  // namespace bbs

#endif  // COMMON_TEXT_FILE_H_
