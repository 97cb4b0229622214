#include "platform/cp437.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace dos {

void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  // Pre-encoded glyphs keep the console's hot path to a table look-up.
  static const std::array<std::string, 256> kGlyphs = [] {
    std::array<std::string, 256> glyphs;
    for (int b = 0; b < 256; ++b) AppendUtf8(kCp437CodePoints[b], glyphs[b]);
    return glyphs;
  }();
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += kGlyphs[c];
  return out;
}

std::string ControlsAsGlyphs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      AppendUtf8(kCp437CodePoints[byte], out);
    } else {
      out += c;
    }
  }
  return out;
}

char Cp437FromCodePoint(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) {
    return static_cast<char>(code_point);
  }
  static const std::unordered_map<char32_t, char> kReverse = [] {
    std::unordered_map<char32_t, char> reverse;
    // Bytes 1-31 and 127 are glyphs only; typed text never means them, and
    // byte 0 shares its glyph with the space.
    for (int b = 0x80; b < 256; ++b) {
      reverse.emplace(kCp437CodePoints[b], static_cast<char>(b));
    }
    return reverse;
  }();
  auto it = kReverse.find(code_point);
  return it == kReverse.end() ? '?' : it->second;
}

char UpperCp437(char c) {
  // The lower-case letters of CP437 whose capitals CP437 also holds, with
  // those capitals; a-z are added below.
  static constexpr std::pair<unsigned char, unsigned char> kPairs[] = {
      {0x87, 0x80},  // ç Ç
      {0x81, 0x9A},  // ü Ü
      {0x82, 0x90},  // é É
      {0x84, 0x8E},  // ä Ä
      {0x86, 0x8F},  // å Å
      {0x91, 0x92},  // æ Æ
      {0x94, 0x99},  // ö Ö
      {0xA4, 0xA5},  // ñ Ñ
      {0xE5, 0xE4},  // σ Σ
      {0xED, 0xE8},  // φ Φ
  };
  static const std::array<char, 256> kUpper = [] {
    std::array<char, 256> upper;
    for (int b = 0; b < 256; ++b) upper[b] = static_cast<char>(b);
    for (int b = 'a'; b <= 'z'; ++b) upper[b] = static_cast<char>(b - 32);
    for (auto [lower, capital] : kPairs) {
      upper[lower] = static_cast<char>(capital);
    }
    return upper;
  }();
  return kUpper[static_cast<unsigned char>(c)];
}

std::string UpperCp437(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperCp437(c);
  return upper;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t cp;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      out += '?';
      ++i;
      continue;
    }
    size_t j = i + 1;
    for (; j < text.size() && j <= i + extra; ++j) {
      unsigned char next = static_cast<unsigned char>(text[j]);
      if ((next & 0xC0) != 0x80) break;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (j != i + 1 + extra) {
      out += '?';
      i = j;
      continue;
    }
    // An overlong form (a code point written with more bytes than it needs)
    // is malformed too.
    static constexpr char32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
    out += cp < kShortest[extra] ? '?' : Cp437FromCodePoint(cp);
    i = j;
  }
  return out;
}

}  // namespace dos
