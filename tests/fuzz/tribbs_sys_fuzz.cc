// TRIBBS.SYS on arbitrary bytes: the nine values are the lines at their
// positions, or the read fails when the file has fewer than 19 lines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "common/tribbs_sys.h"
#include "platform/failure.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::Check;

// Splits the input into lines with one reader, then has ReadCallerInfo parse the same bytes
// through a second, so the plain list of lines serves as the expected answer for each field
// compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  {
    bbs::StringSource source(bytes);
    bbs::LineReader reader(source);
    while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  }

  bbs::StringSource source(bytes);
  bbs::LineReader reader(source, 16);
  std::optional<bbs::CallerInfo> info;
  // A dos::Failure leaves info empty, which is the expected result for short input; an exception
  // of another type still escapes.
  try {
    info = bbs::ReadCallerInfo(reader);
  } catch (const dos::Failure&) {
  }
  // Tested both ways: 18 lines must fail and 19 must succeed. When it holds, a set info also means
  // lines[18] exists for the comparisons below.
  Check(info.has_value() == (lines.size() >= 19),
        "the caller's details read exactly when there are 19 lines");
  if (!info) return 0;
  Check(info->caller_number == lines[0], "line 1");
  Check(info->caller_name == lines[1], "line 2");
  Check(info->caller_password == lines[2], "line 3");
  Check(info->caller_security == lines[3], "line 4");
  Check(info->caller_phone == lines[7], "line 8");
  Check(info->caller_city == lines[8], "line 9");
  Check(info->caller_node == lines[10], "line 11");
  Check(info->sysop_name == lines[17], "line 18");
  Check(info->caller_alias == lines[18], "line 19");
  return 0;
}
