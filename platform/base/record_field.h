// Fields of fixed-size binary records, such as the drop data file's and the
// BBS user file's: each record class names its fields with these and keeps
// their offsets in one place.
//
// A 16-bit field is stored little-endian (low byte first) in two's
// complement. A text field is `width` bytes of CP437 text.
#ifndef PLATFORM_BASE_RECORD_FIELD_H_
#define PLATFORM_BASE_RECORD_FIELD_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

struct Int16Field {
  size_t offset;

  constexpr size_t end() const { return offset + 2; }
};

struct TextField {
  size_t offset;
  size_t width;

  constexpr size_t end() const { return offset + width; }
};

// The value of `field` in `record`, which holds at least field.end() bytes.
int16_t ReadInt16(std::string_view record, Int16Field field);

// Stores `value` in `field` of `record`, which holds at least field.end()
// bytes; no other byte changes.
void WriteInt16(std::span<char> record, Int16Field field, int16_t value);

// The `field.width` bytes of `field` in `record`, which holds at least
// field.end() bytes.
std::string_view FieldBytes(std::string_view record, TextField field);

}  // namespace base

#endif  // PLATFORM_BASE_RECORD_FIELD_H_
