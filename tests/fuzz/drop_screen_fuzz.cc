// A drop screen appended to a display file, both of arbitrary bytes: the
// target gets the source's lines, each ended by CR LF, written from the first
// Ctrl-Z among its last 128 bytes (or its end), and nothing else changes; a
// target that ends with a SAUCE trailer (Ctrl-Z, "COMNT" block when counted,
// 128-byte record starting "SAUCE00") gets them where its Ctrl-Z stood, and
// the trailer follows with the record's file size counting the new text.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "notifier/drop_screens.h"
#include "platform/dos_path.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::Check;

namespace {

// Where the SAUCE trailer that ends `target` begins, or npos.
size_t SauceStart(std::string_view target) {
  if (target.size() < 129) return std::string_view::npos;
  std::string_view record = target.substr(target.size() - 128);
  if (record.substr(0, 7) != "SAUCE00") return std::string_view::npos;
  size_t lines = static_cast<unsigned char>(record[104]);
  size_t length = 129 + (lines == 0 ? 0 : 5 + 64 * lines);
  if (length > target.size()) return std::string_view::npos;
  size_t start = target.size() - length;
  if (target[start] != '\x1a') return std::string_view::npos;
  if (lines != 0 && target.substr(start + 1, 5) != "COMNT") {
    return std::string_view::npos;
  }
  return start;
}

}  // namespace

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
  std::string expected;
  size_t sauce = SauceStart(target);
  if (sauce != std::string_view::npos) {
    expected = target.substr(0, sauce);
    expected += copied;
    std::string trailer(target.substr(sauce));
    if (!copied.empty()) {
      size_t text = sauce + copied.size();
      for (size_t i = 0; i < 4; ++i) {
        trailer[trailer.size() - 128 + 90 + i] =
            static_cast<char>((text >> (8 * i)) & 0xff);
      }
    }
    expected += trailer;
  } else {
    size_t window = std::min<size_t>(target.size(), 128);
    size_t mark = target.substr(target.size() - window).find('\x1a');
    size_t start = mark == std::string_view::npos
                       ? target.size()
                       : target.size() - window + mark;
    expected = target.substr(0, start);
    expected += copied;
    if (start + copied.size() < target.size()) {
      expected += target.substr(start + copied.size());
    }
  }

  fuzz::MemoryFile source_file(source);
  fuzz::MemoryFile target_file(target);
  tolvane::SendDropScreen(dos::DosPath::OfHost(source_file.path()),
                          dos::DosPath::OfHost(target_file.path()),
                          {.limit = std::chrono::seconds(10)});
  Check(target_file.Contents() == expected, "the drop screen is appended");
  Check(source_file.Contents() == source, "the source is only read");
  return 0;
}
