/*
 * Follows one call's address by keeping the latest sighting on a port and its time, which Take
 * checks, returns and clears for the next call.
 */
#include "notifier/call_address.h"

namespace tolvane {

void CallAddress::Note() {
  if (source_.from != AddressFrom::kPort) return;
  const std::time_t now = now_();
  AddressSample sample = sampler_(source_, LocalTimeOf(now));
  warning_ = std::move(sample.warning);
  // A sample without an address leaves the earlier sighting and its time standing.
  if (sample.address) {
    last_ = std::move(sample.address);
    last_at_ = now;
  }
}

AddressSample CallAddress::Take(std::time_t began,
                                const LocalTime& seen_begin) {
  AddressSample taken;
  if (source_.from == AddressFrom::kPort) {
    Note();  // the connection may be up still
    if (last_ && last_at_ >= began) taken.address = last_;
    taken.warning = warning_;
  } else {
    taken = sampler_(source_, seen_begin);
  }
  last_.reset();
  last_at_ = 0;
  warning_.clear();
  return taken;
}

}  // namespace tolvane
