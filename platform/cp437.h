// Code page 437 on a UTF-8 host: every text of the programs is CP437 bytes, the
// console and the keyboard speak UTF-8.
#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace dos {

// The glyph of each CP437 byte as a Unicode code point. Bytes 1-31 and 127 map
// to their IBM PC display glyphs, byte 0 to a space, so no byte can act as a
// terminal control character.
extern const char32_t kCp437CodePoints[256];

// Appends the UTF-8 form of `code_point` to `out`.
void AppendUtf8(char32_t code_point, std::string& out);

// The UTF-8 text that shows the CP437 bytes `text`.
std::string Cp437ToUtf8(std::string_view text);

// `text` with each control byte (0-31 and 127) as the UTF-8 form of its CP437
// glyph, as the console shows it (byte 0 as a space); every other byte is
// kept, so UTF-8 text stays as it is. Such a text is one line on any
// terminal and holds no control sequence.
std::string ControlsAsGlyphs(std::string_view text);

// The CP437 byte for a Unicode code point, or '?' when CP437 has no such
// glyph. Printable ASCII maps to itself.
char Cp437FromCodePoint(char32_t code_point);

// `c` upper-cased as a letter of CP437: a-z, and the letters that CP437 holds
// in both cases (ç ü é ä å æ ö ñ σ φ, for example ö 0x94 becomes Ö 0x99);
// every other byte unchanged. For a search a sysop types, where ö must find
// ÖSTER; the BBS's own name rules fold a-z only (base::UpperAscii).
char UpperCp437(char c);
// `text` with UpperCp437 applied to each byte.
std::string UpperCp437(std::string_view text);

// Decodes UTF-8 `text` into CP437 bytes: each character that CP437 lacks, and
// each malformed sequence, becomes '?'.
std::string Utf8ToCp437(std::string_view text);

}  // namespace dos

#endif  // PLATFORM_CP437_H_
