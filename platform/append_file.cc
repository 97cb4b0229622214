/*
 * Appends text over a file's old end mark or in front of its SAUCE trailer, and can undo it. Open
 * takes the lock, finds start_ and saves in old_tail_ the bytes the text may overwrite; Write and
 * Flush then move position_ onward through a 64 KiB buffer. Finish puts a SAUCE trailer back
 * behind the text, while a failed write or an early destruction goes to Restore, which relies on
 * old_tail_ and old_size_ staying as Open left them.
 */
#include "platform/append_file.h"

#include <algorithm>
#include <utility>

#include "platform/failure.h"
#include "platform/sauce_record.h"

namespace dos {
namespace {

constexpr int64_t kEndMarkWindow = 128;
constexpr char kCtrlZ = 26;
constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

AppendFile AppendFile::Open(const std::string& host_path,
                            const LockPatience& patience) {
  return Open(DosPath::OfHost(host_path), patience);
}

AppendFile AppendFile::Open(const DosPath& path, const LockPatience& patience) {
  AppendFile append;
  append.file_ = SharedFile::Open(path, OpenMode::kReadWriteCreate);
  append.created_ = append.file_.created();
  append.lock_ = append.file_.Lock(patience);
  append.hold_ = std::make_unique<SignalHold>();
  // The size is read only under the lock; before it, another run could still be moving the end of
  // the file.
  append.old_size_ = append.file_.Size();
  int64_t window = std::min(append.old_size_, kEndMarkWindow);
  std::string tail(static_cast<size_t>(window), '\0');
  size_t got =
      append.file_.ReadAt(append.old_size_ - window, tail.data(), tail.size());
  tail.resize(got);
  append.start_ = append.old_size_;
  // The trailer is looked for first, because a SAUCE record may itself hold a Ctrl-Z that must not
  // be taken as the end mark.
  if (!append.FindSauceTrailer(tail)) {
    size_t mark = tail.find(kCtrlZ);
    if (mark != std::string::npos) {
      // In a 200-byte file the window begins at 72, so a mark at index 100 of `tail` gives start_
      // 172.
      append.start_ = append.old_size_ - window + static_cast<int64_t>(mark);
      append.old_tail_ = tail.substr(mark);
    }
  }
  append.position_ = append.start_;
  append.buffer_.reserve(kBufferSize);
  return append;
}

bool AppendFile::FindSauceTrailer(const std::string& last_bytes) {
  auto size = static_cast<int64_t>(SauceTrailerSize(last_bytes));
  // A comment count can claim more than the file holds; the read below would then begin before
  // byte 0.
  if (size == 0 || size > old_size_) return false;
  std::string trailer(static_cast<size_t>(size), '\0');
  trailer.resize(
      file_.ReadAt(old_size_ - size, trailer.data(), trailer.size()));
  if (!IsSauceTrailer(trailer)) return false;
  // Members change only after the check, so a refused trailer leaves Open free to use the Ctrl-Z
  // rule.
  start_ = old_size_ - size;
  old_tail_ = std::move(trailer);
  sauce_ = true;
  return true;
}

AppendFile::AppendFile(AppendFile&&) noexcept = default;
AppendFile& AppendFile::operator=(AppendFile&&) noexcept = default;

AppendFile::~AppendFile() {
  if (file_.is_open()) Restore();
}

void AppendFile::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) {
    // What is buffered goes out first, to keep the bytes in order when a large piece bypasses the
    // buffer.
    Flush();
    if (bytes.size() >= kBufferSize) {
      touched_ = true;
      try {
        file_.WriteAt(position_, bytes.data(), bytes.size());
      } catch (...) {
        Restore();
        throw;
      }
      position_ += static_cast<int64_t>(bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

void AppendFile::Flush() {
  if (buffer_.empty()) return;
  touched_ = true;
  try {
    file_.WriteAt(position_, buffer_.data(), buffer_.size());
  } catch (...) {
    Restore();
    throw;
  }
  position_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
}

void AppendFile::Finish() {
  Flush();
  // With no new text the trailer is left alone, even if its file size field is wrong.
  if (sauce_ && position_ != start_) {
    // A copy is changed, since Restore needs old_tail_ as it was. The size field has 32 bits, so a
    // larger position is capped.
    std::string trailer = old_tail_;
    SetSauceFileSize(trailer, static_cast<uint32_t>(
                                  std::min<int64_t>(position_, UINT32_MAX)));
    touched_ = true;
    try {
      file_.WriteAt(position_, trailer.data(), trailer.size());
    } catch (...) {
      Restore();
      throw;
    }
  }
  lock_.Release();
  file_.Close();
  hold_.reset();
}

void AppendFile::Restore() noexcept {
  buffer_.clear();
  if (!file_.is_open()) return;
  try {
    // A write that failed part way may have changed bytes without moving
    // position_, so whatever was tried is undone.
    if (touched_) {
      if (!old_tail_.empty()) {
        file_.WriteAt(start_, old_tail_.data(), old_tail_.size());
      }
      file_.Truncate(old_size_);
    }
  } catch (const Failure&) {
    // Nothing more can be done for the file; the caller reports the failure.
  }
  position_ = start_;
  lock_.Release();
  { SharedFile closing = std::move(file_); }
  // Signals are let through last, when the file is already restored and closed.
  hold_.reset();
}

}  // namespace dos
