// The caller's address of one call as the watcher follows it. A socket table
// is read at each moment of the call the watcher sees (the node's TRIBBS.SYS
// written as the call begins, each write of its callers log) and the last
// address seen is kept, so that a connection gone by the end of the call (a
// dropped carrier) still leaves the address it had. A log is read once, when
// the call's run starts, for the caller of the call as the watcher saw it
// begin.
#ifndef NOTIFIER_CALL_ADDRESS_H_
#define NOTIFIER_CALL_ADDRESS_H_

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "notifier/address_source.h"
#include "notifier/caller_address.h"

namespace tolvane {

class CallAddress {
 public:
  using Sampler =
      std::function<AddressSample(const AddressSource&, const LocalTime&)>;
  using Now = std::function<std::time_t()>;

  explicit CallAddress(
      AddressSource source, Sampler sampler = SampleAddress,
      Now now = [] { return std::time(nullptr); })
      : source_(std::move(source)),
        sampler_(std::move(sampler)),
        now_(std::move(now)) {}

  const AddressSource& source() const { return source_; }

  // A moment of a call: a socket table is read now.
  void Note();

  // The address of the call whose run starts now, which began at `began`
  // (its TRIBBS.SYS written; 0 when not known): an address seen before then
  // was another call's. A log is read for the caller before `seen_begin`,
  // when the watcher saw the call begin. What was seen is forgotten.
  AddressSample Take(std::time_t began, const LocalTime& seen_begin);

 private:
  AddressSource source_;
  Sampler sampler_;
  Now now_;
  std::optional<std::string> last_;  // the last address seen
  std::time_t last_at_ = 0;          // when it was seen
  std::string warning_;
};

}  // namespace tolvane

#endif  // NOTIFIER_CALL_ADDRESS_H_
