/*
 * Maps a stretch of an open file read-only and hands its bytes to a callback while a SIGBUS
 * handler is in place. Scan publishes its jump buffer in a thread-local pointer; when a page
 * cannot be read, OnBusError jumps back through that pointer and Scan returns false. Moves empty
 * their source, so one object owns each mapping and unmaps it.
 */
#include "platform/shared_mapping.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <utility>

namespace dos {
namespace {

// The scan in progress on this thread, if any.
thread_local sigjmp_buf* scan_in_progress = nullptr;

void OnBusError(int signal_number, siginfo_t*, void*) {
  // Returning instead would run the faulting read again and raise the same signal.
  if (scan_in_progress != nullptr) siglongjmp(*scan_in_progress, 1);
  // Not ours: die of it as if no handler had been installed.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

SharedMapping::SharedMapping(const SharedFile& file, int64_t offset,
                             size_t length) {
  if (length == 0 || file.fd_ < 0 || offset < 0) return;
  void* data = mmap(nullptr, length, PROT_READ, MAP_SHARED,
                    file.fd_, static_cast<off_t>(offset));
  if (data == MAP_FAILED) return;
  data_ = static_cast<const char*>(data);
  length_ = length;
}

SharedMapping::SharedMapping(SharedMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)) {}

SharedMapping& SharedMapping::operator=(SharedMapping&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), length_);
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

SharedMapping::~SharedMapping() {
  if (data_ != nullptr) munmap(const_cast<char*>(data_), length_);
}

bool SharedMapping::Scan(ScanFunction scan, void* context) const {
  if (data_ == nullptr) {
    // An empty mapping still calls `scan` once, with null and 0, and counts as completed.
    scan(context, nullptr, 0);
    return true;
  }
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &previous) != 0) return false;

  sigjmp_buf jump;
  volatile bool completed = false;
  // The 1 saves the signal mask, so the jump also unblocks SIGBUS, which is blocked while its
  // handler runs.
  if (sigsetjmp(jump, 1) == 0) {
    scan_in_progress = &jump;
    scan(context, data_, length_);
    completed = true;
  }
  scan_in_progress = nullptr;
  sigaction(SIGBUS, &previous, nullptr);
  return completed;
}

}  // namespace dos
