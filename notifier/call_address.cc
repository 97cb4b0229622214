#include "notifier/call_address.h"

namespace tolvane {

void CallAddress::Began(const LocalTime& when) {
  began_ = when;
  in_call_ = true;
  seen_ = AddressSample{};
  Sample();
}

void CallAddress::LogWritten() {
  if (in_call_) Sample();
}

void CallAddress::Sample() {
  AddressSample now = sampler_(source_, began_);
  if (now.address) seen_.address = std::move(now.address);
  seen_.warning = std::move(now.warning);
}

}  // namespace tolvane
