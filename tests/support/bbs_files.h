// Builders for the binary files of a BBS tree in tests: BBS user records
// (MWORK\USERS.DAT, 256 bytes each), drop records (60 bytes each) and
// configuration files.
#ifndef TESTS_SUPPORT_BBS_FILES_H_
#define TESTS_SUPPORT_BBS_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct BbsUser {
  std::string name = "";
  std::string password = "";
  std::string city_state = "";
  std::string phone = "";
  std::string alias = "";
  int16_t security_level = 10;
  int16_t locked_out = 0;
  // Seeds the bytes outside the seven fields, which belong to the BBS: a
  // pattern of non-zero "garbage" so tests see that they are carried.
  int seed = 1;
};

// The 256 bytes of `user`. Each text is followed by a zero byte when it is
// shorter than its field (the rest of the field is zero); a text of the full
// width has none, a longer one is cut.
std::string BbsUserBytes(const BbsUser& user);

struct DropEntry {
  std::string name = "";              // padded with spaces to 30
  std::string date = "03-15-2026";    // padded to 10
  std::string time = " 9:41:05 am ";  // padded to 12
  int16_t node = 1;
  int16_t count = 0;
  int16_t call_waiting = 0;
  int16_t locked_out = 0;
};

// The 60 bytes of `entry`.
std::string DropRecordBytes(const DropEntry& entry);

// A file of such records, one after the other.
std::string BbsUsersFile(const std::vector<BbsUser>& users);
std::string DropFileBytes(const std::vector<DropEntry>& entries);

// A SAUCE record (128 bytes), as ANSI editors end the files they save, whose
// file-size field holds `size` and whose comment count is `comments`;
// `title` fills the title field.
std::string SauceRecordBytes(uint32_t size, unsigned char comments,
                             const std::string& title = "Drop art");

// A SAUCE comment block: "COMNT" and `lines` lines of 64 bytes.
std::string SauceCommentBytes(int lines);

// `lines` each ended by CR LF.
std::string ConfigText(const std::vector<std::string>& lines);

// A TRIBBS.SYS of 19 lines for a call of caller 7 "Some Caller" on node 1,
// whose line 18 is `sysop_name`.
std::string TribbsSysText(const std::string& sysop_name);

// Fifteen configuration lines for a BBS on drive C: BbsDir C:\BBS, DAT=YES,
// DataFile C:\BBS\DROP.DAT, lockout limit `limit` (line 15 "LIMIT = " then
// the limit).
std::vector<std::string> KestrumConfigLines(const std::string& limit = "3");

}  // namespace testing_support

#endif  // TESTS_SUPPORT_BBS_FILES_H_
