// tolvane --check's lines for the settings of the caller's address: where
// ADDRESS FROM reads it, whether that source can be read (and for a ser2net
// trace whether it is in hexdump form), and the machine log of EVENTS.
#ifndef NOTIFIER_ADDRESS_CHECK_H_
#define NOTIFIER_ADDRESS_CHECK_H_

#include "common/settings.h"
#include "common/setup_check.h"

namespace tolvane {

// The item of an ADDRESS FROM line, judged as a run would read its source.
bbs::CheckItem AddressFromItem(const bbs::Setting& setting);

// The item of an EVENTS line, judged as a run would append to its file.
bbs::CheckItem EventsItem(const bbs::Setting& setting);

}  // namespace tolvane

#endif  // NOTIFIER_ADDRESS_CHECK_H_
