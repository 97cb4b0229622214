// The SAUCE record that ANSI editors put at the end of the files they save.
//
// A tagged file is its text, an end-of-file mark (Ctrl-Z, 26), an optional
// comment block and the 128-byte record, which ends the file:
//
//   text | Ctrl-Z | comment block (5 + 64 * N bytes, when N > 0) | record
//
// The comment block is "COMNT" followed by N lines of 64 bytes. The record:
//
//   offset  width  field
//        0      5  "SAUCE"
//        5      2  version, "00"
//        7     35  title
//       42     20  author
//       62     20  group
//       82      8  date, "CCYYMMDD"
//       90      4  file size: the length of the text before the Ctrl-Z,
//                  unsigned 32-bit little-endian
//       94      1  data type
//       95      1  file type
//       96      8  TInfo1 to TInfo4, four unsigned 16-bit little-endian
//      104      1  N, the number of comment lines
//      105      1  TFlags
//      106     22  TInfoS
//
// Everything but the first 7 bytes, the file size and N is carried unread.
#ifndef PLATFORM_SAUCE_RECORD_H_
#define PLATFORM_SAUCE_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

constexpr size_t kSauceRecordSize = 128;

// The length of the whole trailer (Ctrl-Z, comment block, record) that the
// 128-byte `record` announces, or 0 when `record` is not a SAUCE record (it
// does not begin with "SAUCE00" or is not 128 bytes long).
size_t SauceTrailerSize(std::string_view record);

// Whether `trailer`, of the size SauceTrailerSize gave for its last 128
// bytes, is well formed: a Ctrl-Z, then "COMNT" when the record counts
// comment lines, then the record.
bool IsSauceTrailer(std::string_view trailer);

// Sets the file-size field of the record that ends `trailer`.
void SetSauceFileSize(std::string& trailer, uint32_t size);

}  // namespace dos

#endif  // PLATFORM_SAUCE_RECORD_H_
