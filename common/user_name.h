// When two names are one user's: the rule by which a drop record's name, a
// BBS user's name and a name typed or read from TRIBBS.SYS are matched.
//
// A stored name (a record's name text) is trimmed of spaces; both sides are
// compared with the letters a to z upper-cased, every other byte as it is.
#ifndef COMMON_USER_NAME_H_
#define COMMON_USER_NAME_H_

#include <string>
#include <string_view>

namespace bbs {

// The key a name is looked up by: trimmed and upper-cased.
std::string UserNameKey(std::string_view name);

// Whether the stored name `stored`, trimmed, is `key` once both are
// upper-cased. The key is taken as given, not trimmed: a key with a space at
// either end matches no stored name.
bool NameMatchesKey(std::string_view stored, std::string_view key);

// Whether two stored names, each trimmed, are the same user's.
bool SameUserName(std::string_view a, std::string_view b);

}  // namespace bbs

#endif  // COMMON_USER_NAME_H_
