// Where tolvane finds the address of a node's caller: the ADDRESS FROM
// setting of the node's configuration, one of
//
//   port N        the remote end of the established TCP connection on local
//                 port N, from the kernel's socket table (IPv4 and IPv6)
//   ser2net PATH  a ser2net trace written with trace-timestamp and
//                 trace-hexdump
//   tcpser PATH   a tcpser log (-l 4 or more, -L PATH)
//   dosbox PATH   the log of DOSBox's nullmodem server
//
// the word in any letter case; PATH a host path (beginning with "/") or a DOS
// path. The formats are those of notifier/caller_address.h. A log is read
// only at its tail, the last kLogTailBytes, however long it has grown.
#ifndef NOTIFIER_ADDRESS_SOURCE_H_
#define NOTIFIER_ADDRESS_SOURCE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "notifier/caller_address.h"
#include "platform/dos_path.h"

namespace tolvane {

inline constexpr std::string_view kAddressFromName = "ADDRESS FROM";
inline constexpr std::string_view kEventsName = "EVENTS";

enum class AddressFrom { kPort, kSer2net, kTcpser, kDosbox };

struct AddressSource {
  AddressFrom from = AddressFrom::kPort;
  int port = 0;      // for kPort: 1 to 65535
  std::string path;  // for a log: as written in the setting
};

// The setting's value read as a source; nothing when it is none of the four
// forms (`reason` then says why).
std::optional<AddressSource> ParseAddressSource(std::string_view value,
                                                std::string* reason = nullptr);

// The source as the setting names it: "port 2323", "ser2net PATH".
std::string SourceText(const AddressSource& source);

// How much of a log's end is read.
inline constexpr size_t kLogTailBytes = 256 * 1024;

// The last `limit` bytes of a file, read from its end.
struct FileTail {
  std::string bytes;
  bool from_start = false;  // the bytes begin the file
};

// Reads the tail of an existing regular file; fails (dos::Failure) as its
// open or read fails.
FileTail ReadFileTail(const dos::DosPath& path, size_t limit = kLogTailBytes);

// The caller's address as the source tells it now.
struct AddressSample {
  std::optional<std::string> address;  // nothing: unknown
  // Why the source gave nothing it could be trusted for: a log that cannot
  // be read, a trace not in hexdump form. Empty when it was read.
  std::string warning;
};

// Samples `source`: a socket table as it stands, a log for the caller of the
// call at `reference`. Never throws.
AddressSample SampleAddress(const AddressSource& source,
                            const LocalTime& reference);

// The remote addresses on local port `port` in the kernel's tables now
// (/proc/net/tcp and /proc/net/tcp6).
std::vector<std::string> PeersOnPort(int port);

}  // namespace tolvane

#endif  // NOTIFIER_ADDRESS_SOURCE_H_
