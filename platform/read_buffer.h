// A buffer that files are read into in large blocks.
//
// It starts on a page boundary, as the buffer of `cat` does: the kernel's
// copy from the page cache runs up to a third slower into a buffer that does
// not start on a 64-byte boundary (measured on x86-64 with reads of 128 KiB
// from the page cache), and where a plain allocation starts depends on
// what was allocated and freed before it.
#ifndef PLATFORM_READ_BUFFER_H_
#define PLATFORM_READ_BUFFER_H_

#include <cstddef>
#include <memory>
#include <new>

namespace dos {

class ReadBuffer {
 public:
  static constexpr size_t kAlignment = 4096;

  explicit ReadBuffer(size_t size)
      : bytes_(static_cast<char*>(::operator new (
            size == 0 ? 1 : size, std::align_val_t{kAlignment}))),
        size_(size) {}

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  char& operator[](size_t at) { return bytes_[at]; }
  const char& operator[](size_t at) const { return bytes_[at]; }

 private:
  struct Free {
    void operator()(char* bytes) const {
      ::operator delete (bytes, std::align_val_t{kAlignment});
    }
  };
  std::unique_ptr<char[], Free> bytes_;
  size_t size_;
};

}  // namespace dos

#endif  // PLATFORM_READ_BUFFER_H_
