/*
 * Writes each 16-bit value into a dotted buffer and reads it back, then checks text fields by
 * their bytes and their end offsets.
 */
#include "platform/base/record_field.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace base {
namespace {

using namespace std::string_literals;

TEST(RecordField, Int16IsLittleEndianTwosComplement) {
  struct Case {
    int16_t value;
    std::string bytes;
  };
  // The `s` suffix keeps zero bytes, where a plain literal would end at the first one.
  const Case cases[] = {
      {0, "\x00\x00"s},      {1, "\x01\x00"s},      {258, "\x02\x01"s},
      {-1, "\xff\xff"s},     {-2, "\xfe\xff"s},     {32767, "\xff\x7f"s},
      {-32768, "\x00\x80"s}, {0x1234, "\x34\x12"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Two dots stay before the field and one after it, so a misplaced or too wide write shows.
    std::array<char, 5> record;
    record.fill('.');
    WriteInt16(record, Int16Field{2}, c.value);
    EXPECT_EQ(std::string(record.data(), record.size()), ".." + c.bytes + ".")
        << "only the field's two bytes change";
    EXPECT_EQ(ReadInt16(std::string_view(record.data(), record.size()),
                        Int16Field{2}),
              c.value);
  }
}

TEST(RecordField, TextFieldIsItsBytes) {
  constexpr TextField kField{1, 3};
  EXPECT_EQ(kField.end(), 4u);
  EXPECT_EQ(FieldBytes("xab\0y"s, kField), "ab\0"s);
  EXPECT_EQ(Int16Field{58}.end(), 60u);
}

}  // namespace
}  // namespace base
