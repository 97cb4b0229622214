// kestrum's reading of the lockout journal's checkpoint on arbitrary bytes:
// it never fails in any other way than by giving nothing, and what it reads
// writes back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/lockout/journal_checkpoint.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<kestrum::JournalCheckpoint> checkpoint =
      kestrum::ParseCheckpoint(bytes);
  if (checkpoint) {
    Check(kestrum::CheckpointBytes(*checkpoint) == bytes,
          "a checkpoint writes back as the bytes it was read from");
  }
  return 0;
}
