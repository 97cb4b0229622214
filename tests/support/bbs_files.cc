/*
 * Builds the byte images of the BBS's files in memory, for tests to write out or compare. Binary
 * records are laid out by fixed offsets, and the file builders join them with no header or
 * separator, so user record n, counted from 0, starts at n * 256 and drop record n at n * 60. Text
 * files are plain lines ended by CR LF.
 */
#include "tests/support/bbs_files.h"

#include <algorithm>

namespace testing_support {
namespace {

// Overwrites the full width, so no earlier filler survives behind a short text. Longer text is
// cut, and text that fills the width has no ending zero.
void PutText(std::string& bytes, size_t offset, size_t width,
             const std::string& text) {
  std::string field(width, '\0');
  field.replace(0, std::min(width, text.size()), text.substr(0, width));
  bytes.replace(offset, width, field);
}

// Stores the low byte first: 300 (0x012C) becomes 2C 01, and -2 becomes FE FF.
void PutInt(std::string& bytes, size_t offset, int16_t value) {
  uint16_t bits = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<char>(bits & 0xFF);
  bytes[offset + 1] = static_cast<char>(bits >> 8);
}

std::string Padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string BbsUserBytes(const BbsUser& user) {
  std::string bytes(256, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Filler runs from 1 to 255, never zero, and depends on position and seed: with seed 1, byte 0
    // is 102 and byte 1 is 139. Bytes outside the fields set below keep it, so a stray write or a
    // shifted record shows up in a comparison.
    bytes[i] = static_cast<char>(
        (i * 37 + static_cast<size_t>(user.seed) * 101) % 255 + 1);
  }
  PutText(bytes, 0, 31, user.name);
  PutText(bytes, 31, 16, user.password);
  PutText(bytes, 47, 31, user.city_state);
  PutText(bytes, 78, 13, user.phone);
  PutInt(bytes, 133, user.security_level);
  PutInt(bytes, 147, user.locked_out);
  PutText(bytes, 200, 31, user.alias);
  return bytes;
}

std::string DropRecordBytes(const DropEntry& entry) {
  // 30 + 10 + 12 + 8 makes 60 bytes; the four integers fill the last eight.
  std::string bytes = Padded(entry.name, 30) + Padded(entry.date, 10) +
                      Padded(entry.time, 12) + std::string(8, '\0');
  PutInt(bytes, 52, entry.node);
  PutInt(bytes, 54, entry.count);
  PutInt(bytes, 56, entry.call_waiting);
  PutInt(bytes, 58, entry.locked_out);
  return bytes;
}

std::string BbsUsersFile(const std::vector<BbsUser>& users) {
  std::string bytes;
  for (const BbsUser& user : users) bytes += BbsUserBytes(user);
  return bytes;
}

std::string DropFileBytes(const std::vector<DropEntry>& entries) {
  std::string bytes;
  for (const DropEntry& entry : entries) bytes += DropRecordBytes(entry);
  return bytes;
}

std::string ConfigText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string TribbsSysText(const std::string& sysop_name) {
  return ConfigText({"7", "Some Caller", "SECRET", "10", "", "", "", "555-0100",
                     "OSLO, NO", "", "1", "", "", "", "", "", "", sysop_name,
                     "Caller's Alias"});
}

std::vector<std::string> KestrumConfigLines(const std::string& limit) {
  return {"C:\\BBS",
          "C:\\BBS",
          "C:\\BBS\\DROP.ANS",
          "C:\\BBS\\DROP.ASC",
          "C:\\BBS\\DROP.RIP",
          "BRIGHT RED",
          "YELLOW",
          "1",
          "SYSOPSCREEN=YES",
          "RIP=YES",
          "DAT=YES",
          "LOG=YES",
          "C:\\BBS\\DROP.DAT",
          "C:\\BBS\\DROP.LOG",
          "LIMIT = " + limit};
}

std::string SauceRecordBytes(uint32_t size, unsigned char comments,
                             const std::string& title) {
  std::string record = "SAUCE00" + title;
  // The title gets bytes 7 to 41, padded with spaces or cut at 35 characters.
  record.resize(42, ' ');
  record += std::string(20, 'A') + std::string(20, 'G') + "20261231";
  for (int i = 0; i < 4; ++i) record += static_cast<char>(size >> (8 * i));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  record += std::string("\x01\x01\x50\x00\x19\x00\x00\x00\x00\x00", 10);
  record += static_cast<char>(comments);
  record += '\x01';
  record += "IBM VGA";
  record.resize(128, '\0');
  return record;
}

// Gives 5 + 64 * lines bytes, so 133 for two lines; the count in the SAUCE record is passed
// separately and has to agree.
std::string SauceCommentBytes(int lines) {
  std::string block = "COMNT";
  for (int i = 0; i < lines; ++i) {
    std::string line = "comment line " + std::to_string(i + 1);
    line.resize(64, ' ');
    block += line;
  }
  return block;
}

}  // namespace testing_support
