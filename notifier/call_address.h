// The caller's address of one call as the watcher follows it: sampled when
// the call begins and again at each write of the callers log, keeping the
// last address seen, so that a connection gone by the end of the call (a
// dropped carrier) still leaves the address it had. A log source is read
// for the caller of the call as the watcher saw it begin.
#ifndef NOTIFIER_CALL_ADDRESS_H_
#define NOTIFIER_CALL_ADDRESS_H_

#include <functional>
#include <utility>

#include "notifier/address_source.h"
#include "notifier/caller_address.h"

namespace tolvane {

class CallAddress {
 public:
  using Sampler =
      std::function<AddressSample(const AddressSource&, const LocalTime&)>;

  explicit CallAddress(AddressSource source, Sampler sampler = SampleAddress)
      : source_(std::move(source)), sampler_(std::move(sampler)) {}

  // A new call began at `when`: what the last one saw is forgotten.
  void Began(const LocalTime& when);
  // The callers log was written.
  void LogWritten();
  // The last address seen in this call (none: unknown), and the last
  // warning of a source that could not be read.
  const AddressSample& seen() const { return seen_; }

 private:
  void Sample();

  AddressSource source_;
  Sampler sampler_;
  LocalTime began_;
  bool in_call_ = false;
  AddressSample seen_;
};

}  // namespace tolvane

#endif  // NOTIFIER_CALL_ADDRESS_H_
