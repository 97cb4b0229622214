// A read-only shared mapping of part of an open file: the file's own pages in
// the page cache, so what another program writes to the file is seen at
// once, without a read into a buffer of ours.
//
// The file may shrink under the mapping (another program truncates it); a
// page past the new end then cannot be read. Scan guards against that: when
// it happens, the scan is abandoned and Scan reports it, so the caller can
// read the file the ordinary way instead.
#ifndef PLATFORM_SHARED_MAPPING_H_
#define PLATFORM_SHARED_MAPPING_H_

#include <cstddef>
#include <cstdint>

#include "platform/shared_file.h"

namespace dos {

class SharedMapping {
 public:
  // An empty mapping.
  SharedMapping() = default;
  // Maps `length` bytes of `file` from `offset`, a multiple of the page size
  // (4096 divides it), for reading, and reads the pages in at once. Never
  // fails: when the file cannot be mapped (or `length` is 0) the mapping is
  // empty and is_mapped() is false.
  SharedMapping(const SharedFile& file, int64_t offset, size_t length);
  SharedMapping(SharedMapping&& other) noexcept;
  SharedMapping& operator=(SharedMapping&& other) noexcept;
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;
  ~SharedMapping();

  bool is_mapped() const { return data_ != nullptr; }
  size_t length() const { return length_; }

  // Calls scan(context, data, length) over the mapped bytes. Returns false
  // when a page of the mapping could not be read because the file had
  // become shorter than the mapping; the scan was then stopped part way at
  // that point. `scan` must own no resources and throw nothing, since it
  // may be left without unwinding.
  using ScanFunction = void (*)(void* context, const char* data,
                                size_t length);
  bool Scan(ScanFunction scan, void* context) const;

 private:
  const char* data_ = nullptr;
  size_t length_ = 0;
};

}  // namespace dos

#endif  // PLATFORM_SHARED_MAPPING_H_
