/*
 * Ends the process at the first broken property and supplies input bytes either through an
 * in-memory file or through a source that gives short reads. The file helpers pass their system
 * calls' results to Check, so a failed call aborts the run too. A MemoryFile keeps one descriptor
 * for its whole life and its path names that descriptor, so the path serves only this process and
 * only until destruction.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

MemoryFile::MemoryFile(std::string_view bytes)
    : fd_(memfd_create("fuzz", MFD_CLOEXEC)) {
  Check(fd_ >= 0, "memfd_create");
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done`.
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    Check(n > 0, "write to memfd");
    done += static_cast<size_t>(n);
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { close(fd_); }

void MemoryFile::Truncate(size_t length) {
  Check(ftruncate(fd_, static_cast<off_t>(length)) == 0, "ftruncate memfd");
}

void MemoryFile::WriteAt(size_t offset, std::string_view bytes) {
  Check(pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
            static_cast<ssize_t>(bytes.size()),
        "pwrite memfd");
}

std::string MemoryFile::Contents() const {
  std::string contents;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(fd_, buffer, sizeof buffer, offset);
    Check(n >= 0, "pread from memfd");
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return contents;
}

size_t ChunkedSource::Read(char* buffer, size_t size) {
  size_t chunk = 1;
  if (!sizes_.empty()) {
    // Byte 0 gives 1, 63 gives 64 and 64 gives 1 again; the unsigned cast keeps the remainder from
    // going negative.
    chunk =
        1 + static_cast<unsigned char>(sizes_[turn_++ % sizes_.size()]) % 64;
  }
  size_t n = std::min({size, chunk, bytes_.size()});
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

}  // namespace fuzz
