// Appending to a text file the way DOS opens one for appending.
//
// Writing starts at the first Ctrl-Z (26) among the last 128 bytes of the file,
// so that the new text takes the place of that end-of-file mark and of the
// bytes after it as far as the new text reaches; without such a Ctrl-Z it
// starts at the end. A missing file is created.
//
// A file that ends with a well-formed SAUCE record (sauce_record.h) keeps it
// at its end: the new text goes where the Ctrl-Z before the comment block and
// the record stands, and the Ctrl-Z, the comment block and the record follow
// it unchanged but for the record's file size, which then counts the text
// before the Ctrl-Z, new text included. A file with "SAUCE00" in its last
// 128 bytes that is not such a trailer takes the rule above.
//
// The file is write-locked (an open-file-description lock) from opening to the
// end, so two runs of this suite appending to one file at once do not write
// over each other; the open waits for another run's lock as its LockPatience
// says. An append is all or nothing: when a write fails, or the AppendFile is
// destroyed before Finish, the file gets back its old bytes and length. From
// the lock to the end (Finish, or the restore) the signals that end a run are
// held off (signal_hold.h): one that arrives meanwhile acts once the file is
// whole or restored and closed. Only SIGKILL can still cut an append short.
#ifndef PLATFORM_APPEND_FILE_H_
#define PLATFORM_APPEND_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shared_file.h"
#include "platform/signal_hold.h"

namespace dos {

class AppendFile {
 public:
  // Opens `path` for appending, creating it when it is missing, and takes
  // its write lock with `patience`.
  static AppendFile Open(const DosPath& path, const LockPatience& patience);
  static AppendFile Open(const std::string& host_path,
                         const LockPatience& patience);

  AppendFile(AppendFile&&) noexcept;
  AppendFile& operator=(AppendFile&&) noexcept;
  ~AppendFile();

  // Whether the open created the file.
  bool created() const { return created_; }

  // Appends `bytes`. Output is buffered; a failure may surface here or in
  // Finish, and in both cases the file is restored.
  void Write(std::string_view bytes);

  // Writes what is buffered and closes the file.
  void Finish();

  // Where writing started: the Ctrl-Z of a SAUCE trailer, the first Ctrl-Z
  // among the last 128 bytes, or the old end of the file.
  int64_t start() const { return start_; }

 private:
  AppendFile() = default;
  void Flush();
  void Restore() noexcept;
  // Takes the SAUCE trailer that ends the file, when it is well formed;
  // `last_bytes` are the file's last 128 bytes (or all of a shorter file).
  bool FindSauceTrailer(const std::string& last_bytes);

  std::unique_ptr<SignalHold> hold_;  // ends last, after the file is closed
  SharedFile file_;
  FileLock lock_;
  int64_t old_size_ = 0;
  int64_t start_ = 0;
  int64_t position_ = 0;
  bool touched_ = false;  // a write was tried: bytes may have reached the file
  bool created_ = false;
  bool sauce_ = false;    // old_tail_ is a SAUCE trailer, kept after the text
  std::string old_tail_;  // the old bytes from start_ to old_size_
  std::string buffer_;
};

}  // namespace dos

#endif  // PLATFORM_APPEND_FILE_H_
