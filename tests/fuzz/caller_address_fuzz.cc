// The caller's address readers on arbitrary bytes as a bridge's log tail and
// as the kernel's socket table: every address given is in its one form;
// bytes after the last line end (a line still being written) change no
// answer; a refused ser2net trace gives no address, and a trace is refused
// exactly when it is not in hexdump form; a tail read from mid-file passes
// over its first line alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notifier/caller_address.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::Check;

namespace {

using tolvane::LocalTime;
using tolvane::LogAnswer;

FUZZ_ORACLE void CheckForm(const std::optional<std::string>& address) {
  if (!address) return;
  Check(tolvane::NormalAddress(*address) == *address,
        "an address is given in its one form");
}

FUZZ_ORACLE bool Same(const LogAnswer& a, const LogAnswer& b) {
  return a.address == b.address && a.refused == b.refused;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const LocalTime kBefores[] = {{2027, 1, 4, 18, 41, 20},
                                {9999, 12, 31, 23, 59, 60}};
  // A line still being written after the last line end.
  const std::string unfinished = bytes + "2027-01-04 00:00:00:1:INFO:Con";
  const auto lines = tolvane::WholeLines(bytes, true);
  const auto longer = tolvane::WholeLines(unfinished, true);
  for (const LocalTime& before : kBefores) {
    using Reader =
        LogAnswer (*)(const std::vector<std::string_view>&, const LocalTime&);
    for (Reader read : {Reader{tolvane::CallerFromSer2netTrace},
                        Reader{tolvane::CallerFromTcpserLog},
                        Reader{tolvane::CallerFromDosboxLog}}) {
      const LogAnswer answer = read(lines, before);
      CheckForm(answer.address);
      Check(!(answer.refused && answer.address), "a refusal names no one");
      Check(Same(read(longer, before), answer),
            "an unfinished last line changes nothing");
    }
    const LogAnswer trace = tolvane::CallerFromSer2netTrace(lines, before);
    Check(trace.refused == !tolvane::IsHexdumpTrace(lines),
          "a trace is refused exactly when it is not in hexdump form");
  }
  const auto mid = tolvane::WholeLines(bytes, false);
  Check(mid.size() == (lines.empty() ? 0 : lines.size() - 1) ||
            bytes.find('\n') == std::string::npos,
        "a tail from mid-file passes over its first line alone");
  for (const int port : {0, 23, 8080, 65535}) {
    const std::vector<std::string> peers =
        tolvane::EstablishedPeers(bytes, port);
    for (size_t i = 0; i < peers.size(); ++i) {
      CheckForm(peers[i]);
      for (size_t j = 0; j < i; ++j) {
        Check(peers[i] != peers[j], "each peer once");
      }
    }
  }
  return 0;
}
