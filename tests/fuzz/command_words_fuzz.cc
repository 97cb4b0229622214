// The command line on arbitrary arguments: the command tail (joined with
// spaces, cut at the first CR, leading spaces removed, a-z upper-cased for
// showing) and kestrum's split of it into words, against plain models.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/command_words.h"
#include "platform/base/text.h"
#include "platform/command_tail.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte is the word limit; the rest, split at zero bytes, the
  // arguments (which cannot hold a zero byte).
  const int16_t limit = static_cast<int8_t>(data[0]);
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> args = {"kestrum"};
  for (size_t at = 0; at <= rest.size();) {
    size_t end = rest.find('\0', at);
    if (end == std::string_view::npos) end = rest.size();
    args.emplace_back(rest.substr(at, end - at));
    at = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  std::string joined;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += args[i];
  }
  joined = joined.substr(0, joined.find('\r'));
  joined = std::string(base::TrimLeftView(joined));

  dos::CommandTail tail =
      dos::ReadCommandTail(static_cast<int>(args.size()), argv.data());
  Check(tail.typed == joined, "the tail as typed");
  Check(tail.shown == base::UpperCase(joined), "the tail as shown");

  std::vector<std::string> words;
  bool inside = false;
  for (char c : tail.shown) {
    if (c == ' ' || c == '\t') {
      inside = false;
      continue;
    }
    if (!inside) words.emplace_back();
    inside = true;
    words.back() += c;
  }
  const int slots = limit < 1 ? 0 : limit > 15 ? 15 : limit;
  kestrum::CommandWords split = kestrum::SplitCommandTail(tail.shown, limit);
  Check(split.count ==
            static_cast<int16_t>(std::min<size_t>(words.size(), slots)),
        "the word count");
  for (int n = 1; n <= 15; ++n) {
    std::string expected =
        n <= split.count ? words[static_cast<size_t>(n) - 1] : std::string();
    Check(split.Slot(n) == expected, "each slot holds its word");
  }
  Check(split.Slot(0).empty() && split.Slot(16).empty(), "no slot outside");
  return 0;
}
