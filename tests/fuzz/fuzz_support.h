// Small helpers shared by the fuzz targets.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H_
#define TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/line_reader.h"

// Marks the checking code of a target (models, comparisons): it is left out
// of the coverage instrumentation, so that the fuzzer is guided by the code
// under test alone and the checks cost no more than plain code.
#define FUZZ_ORACLE __attribute__((no_sanitize("coverage")))

namespace fuzz {

// Stops the run with `what` on standard error when `holds` is false; libFuzzer
// keeps the input that did it.
void Check(bool holds, const char* what);

// A file in memory (memfd) holding `bytes`, and a host path that opens it
// afresh (/proc/self/fd/N), as the product opens its files. Closed on
// destruction.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile();

  const std::string& path() const { return path_; }
  std::string Contents() const;
  // Cuts the file to `length` bytes, as another program might.
  void Truncate(size_t length);
  // Writes `bytes` at `offset` with one pwrite, as another program might.
  void WriteAt(size_t offset, std::string_view bytes);

 private:
  int fd_;
  std::string path_;
};

// Hands out the bytes of a string in reads of uneven sizes (1 to 64 bytes,
// taken in turn from `sizes`), so the reader meets every buffer boundary.
class ChunkedSource : public bbs::ByteSource {
 public:
  ChunkedSource(std::string_view bytes, std::string_view sizes)
      : bytes_(bytes), sizes_(sizes) {}
  size_t Read(char* buffer, size_t size) override;

 private:
  std::string_view bytes_;
  std::string_view sizes_;
  size_t turn_ = 0;
};

}  // namespace fuzz

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H_
