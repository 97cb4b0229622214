/*
 * Trims and upper-cases names so that they can be compared.
 */
#include "common/user_name.h"

#include "platform/base/text.h"

namespace bbs {

std::string UserNameKey(std::string_view name) {
  return base::UpperCase(base::TrimView(name));
}

bool NameMatchesKey(std::string_view stored, std::string_view key) {
  return base::EqualsUpperCased(base::TrimView(stored), key);
}

bool SameUserName(std::string_view a, std::string_view b) {
  // Only `b` is trimmed here, because NameMatchesKey trims `a` itself.
  return NameMatchesKey(a, base::TrimView(b));
}

}  // namespace bbs
