// The key decoder on arbitrary terminal bytes, with the escape timeout at
// points the input chooses: every key has a valid form, no key comes from
// nothing, and after a timeout the decoder is back in its ground state, so the
// known sequences decode as their keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

bool KnownScanCode(unsigned char code) {
  return (code >= term::kScanF1 && code <= term::kScanF10) ||
         (code >= term::kScanHome && code <= term::kScanDel && code != 74 &&
          code != 76 && code != 78) ||
         code == term::kScanF11 || code == term::kScanF12;
}

void CheckKeys(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    Check(key.size() == 1 || key.size() == 2, "a key is one or two bytes");
    if (key.size() == 2) {
      Check(key[0] == '\0', "an extended key begins with a zero byte");
      Check(KnownScanCode(static_cast<unsigned char>(key[1])),
            "an extended key has a known scan code");
    }
  }
}

std::vector<std::string> Decode(term::KeyDecoder& decoder,
                                std::string_view bytes) {
  std::vector<std::string> keys;
  for (char c : bytes) decoder.Feed(static_cast<unsigned char>(c), keys);
  return keys;
}

struct Known {
  std::string_view bytes;
  std::string key;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input's bytes, with a timeout after every byte whose position is
  // marked by the first byte's bits, and at the end.
  const uint8_t marks = size > 0 ? data[0] : 0;
  term::KeyDecoder decoder;
  std::vector<std::string> keys;
  size_t timeouts = 0;
  for (size_t i = 0; i < size; ++i) {
    decoder.Feed(data[i], keys);
    if ((marks >> (i % 8)) & 1) {
      decoder.Timeout(keys);
      Check(!decoder.pending(), "nothing is held after a timeout");
      ++timeouts;
    }
  }
  decoder.Timeout(keys);
  Check(!decoder.pending(), "nothing is held after a timeout");
  CheckKeys(keys);
  Check(keys.size() <= size, "every key comes from at least one byte");

  // Fed all at once and then timed out, the same bytes give keys too; a
  // timeout only ever adds keys that a held sequence gave up.
  term::KeyDecoder whole;
  std::vector<std::string> whole_keys = Decode(
      whole, std::string_view(reinterpret_cast<const char*>(data), size));
  whole.Timeout(whole_keys);
  CheckKeys(whole_keys);

  // From the ground state the known sequences give their keys.
  static const Known kKnown[] = {
      {"\x1b[5~", term::ExtendedKey(term::kScanPgUp)},
      {"\x1b[6~", term::ExtendedKey(term::kScanPgDn)},
      {"\x1b[A", term::ExtendedKey(term::kScanUp)},
      {"\x1bOP", term::ExtendedKey(term::kScanF1)},
      {"\x1b[24~", term::ExtendedKey(term::kScanF12)},
      {"a", "a"},
      {"\r", "\r"},
      {"\x7f", "\b"},
      {"\xc3\xa9", "\x82"},  // e acute
  };
  for (const Known& known : kKnown) {
    std::vector<std::string> got = Decode(whole, known.bytes);
    Check(got.size() == 1 && got[0] == known.key, "a known sequence decodes");
    Check(!whole.pending(), "a complete sequence holds nothing");
  }
  // A lone ESC is the ESC key once the timeout passes.
  std::vector<std::string> esc = Decode(whole, "\x1b");
  Check(esc.empty() && whole.pending(), "ESC waits");
  whole.Timeout(esc);
  Check(esc.size() == 1 && esc[0] == "\x1b", "ESC alone is the ESC key");
  return 0;
}
