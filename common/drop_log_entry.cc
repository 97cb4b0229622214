#include "common/drop_log_entry.h"

namespace bbs {

std::string Rule() { return std::string(kRuleWidth, '~'); }

}  // namespace bbs
