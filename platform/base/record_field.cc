/*
 * Assembles and splits the bytes with shifts, so the result does not depend on the host's byte
 * order.
 */
#include "platform/base/record_field.h"

namespace base {

int16_t ReadInt16(std::string_view record, Int16Field field) {
  // Without the cast to uint8_t, a signed char 0xFE would sign-extend and overwrite the high byte.
  const auto low = static_cast<uint8_t>(record[field.offset]);
  const auto high = static_cast<uint8_t>(record[field.offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

void WriteInt16(std::span<char> record, Int16Field field, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  record[field.offset] = static_cast<char>(bits & 0xFF);
  record[field.offset + 1] = static_cast<char>(bits >> 8);
}

std::string_view FieldBytes(std::string_view record, TextField field) {
  return record.substr(field.offset, field.width);
}

}  // namespace base
