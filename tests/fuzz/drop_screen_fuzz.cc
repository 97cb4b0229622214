// A drop screen appended to a display file, both of arbitrary bytes: the
// target gets the source's lines, each ended by CR LF, written from the first
// Ctrl-Z among its last 128 bytes (or its end), and nothing else changes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "notifier/drop_screens.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes say how much of the rest is the source.
  size_t split = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string_view source = rest.substr(0, split);
  std::string_view target = rest.substr(split);

  std::string copied;
  {
    bbs::StringSource bytes(source);
    bbs::LineReader reader(bytes);
    while (!reader.AtEnd()) copied += reader.ReadLine(SIZE_MAX) + "\r\n";
  }
  size_t window = std::min<size_t>(target.size(), 128);
  size_t mark = target.substr(target.size() - window).find('\x1a');
  size_t start = mark == std::string_view::npos ? target.size()
                                                : target.size() - window + mark;
  std::string expected(target.substr(0, start));
  expected += copied;
  if (start + copied.size() < target.size()) {
    expected += target.substr(start + copied.size());
  }

  fuzz::MemoryFile source_file(source);
  fuzz::MemoryFile target_file(target);
  tolvane::SendDropScreen(source_file.path(), target_file.path());
  Check(target_file.Contents() == expected, "the drop screen is appended");
  Check(source_file.Contents() == source, "the source is only read");
  return 0;
}
