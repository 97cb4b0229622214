// The caller's details from the BBS's TRIBBS.SYS.
//
// TRIBBS.SYS is a text file (common/line_reader.h) that the BBS writes for
// each call, one value a line. Only these line positions are used; the other
// lines belong to the BBS and are read past:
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
// Exactly 19 lines are read; lines after them are never read. Each value is
// kept exactly as read, spaces included.
#ifndef NOTIFIER_CALLER_INFO_H_
#define NOTIFIER_CALLER_INFO_H_

#include <string>

#include "common/line_reader.h"

namespace tolvane {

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
CallerInfo ReadCallerInfo(bbs::LineReader& reader);

}  // namespace tolvane

#endif  // NOTIFIER_CALLER_INFO_H_
