// TRIBBS.SYS, which the BBS writes for each call (its path: common/setup.h).
//
// A text file (common/line_reader.h), one value a line, read by position.
// Only these lines are used; the others belong to the BBS and are read past:
//
//    1 CallerNumber    the caller's user number
//    2 CallerName      the caller's name
//    3 CallerPassword  the caller's password
//    4 CallerSecurity  the caller's security level
//    8 CallerPhone     the caller's phone number
//    9 CallerCity      the caller's city and state
//   11 CallerNode      the node on which the call came in
//   18 SysopName       the sysop's name
//   19 CallerAlias     the caller's alias
//
// Lines after line 19 are never read. Each value is kept exactly as read,
// spaces included.
#ifndef COMMON_TRIBBS_SYS_H_
#define COMMON_TRIBBS_SYS_H_

#include <string>

#include "common/line_reader.h"

namespace bbs {

enum class TribbsSysLine {
  kCallerNumber = 1,
  kCallerName = 2,
  kCallerPassword = 3,
  kCallerSecurity = 4,
  kCallerPhone = 8,
  kCallerCity = 9,
  kCallerNode = 11,
  kSysopName = 18,
  kCallerAlias = 19,
};

// The nine values.
struct CallerInfo {
  std::string caller_number;
  std::string caller_name;
  std::string caller_password;
  std::string caller_security;
  std::string caller_phone;
  std::string caller_city;
  std::string caller_node;
  std::string sysop_name;
  std::string caller_alias;
};

// Reads the 19 lines. Fails (dos::Failure) when the file has fewer.
CallerInfo ReadCallerInfo(LineReader& reader);

// Reads up to `line` and gives it, from a reader at the file's start. Fails
// when the file has fewer lines.
std::string ReadTribbsSysLine(LineReader& reader, TribbsSysLine line);

}  // namespace bbs

#endif  // COMMON_TRIBBS_SYS_H_
