// The caller's network address, as the bridge that plays the modem knows it.
//
// Each reader takes bytes, never a path: the kernel's socket table, or the
// tail of a bridge's log. An address comes back in one form, that of
// inet_ntop, an IPv4 address mapped into IPv6 (::ffff:203.0.113.7) as the
// IPv4 address; text that is not an address is never passed on.
//
// The socket table (/proc/net/tcp, /proc/net/tcp6), one socket a line after
// a heading line:
//
//   sl  local_address rem_address   st ...
//    0: 0100007F:1F90 0300007F:B9FB 01 ...
//
// the addresses in hex, each 32-bit word in the host's byte order, the port
// in hex after the colon; state 01 is ESTABLISHED.
//
// The bridges' logs, local time, one event a line:
//
//   ser2net trace, written with trace-timestamp and trace-hexdump:
//     2027/01/04 18:41:02 OPEN (ipv4,203.0.113.7,50312)
//     2027/01/04 18:41:02 tcp  68 65 6c 6c 6f 0d 0a 32  |hello..2|
//     2027/01/04 18:41:15 term 4e 4f 20 43 41 52 52 49  |NO CARRI|
//     2027/01/04 18:41:15 CLOSE netcon (network read close)
//   The caller's bytes only ever appear as hex and in the column between the
//   bars, never at the start of a line. A trace without trace-hexdump holds
//   them as they came, so a caller could type a whole OPEN line: such a trace
//   is refused, not read.
//
//   tcpser (-l 4 or more):
//     2027-01-04 18:41:02:140221:INFO:Connection accepted from 203.0.113.7
//   A call refused because the line is busy gets the same line, followed by
//   a line of tcpser's that names the busy line before the next connection;
//   in ip232 mode the emulator's own link is accepted from 127.0.0.1. Neither
//   is a caller. Only INFO lines in tcpser's own form count: a message that
//   merely holds the words (a caller's bytes at a debug level) names no one.
//
//   DOSBox nullmodem server, and DOSBox Staging's form:
//     Serial1: A client (203.0.113.7) has connected.
//     SERIAL: Port 1 a client (203.0.113.7) has connected.
//   each at the start of its line. DOSBox writes no time; a line that a time
//   stamper put in front of it ("2027-01-04 18:41:02 ", as moreutils' ts
//   "%Y-%m-%d %H:%M:%S" writes) is read by it; lines without one go by their
//   order.
//
// The caller of a call is the last connection accepted at or before the
// reference time, by the log's times and not by the order of its lines,
// skipping what is not a caller. Only whole lines count: a line still being
// written, or cut where the tail of a log begins, is passed over.
#ifndef NOTIFIER_CALLER_ADDRESS_H_
#define NOTIFIER_CALLER_ADDRESS_H_

#include <compare>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// A moment of local wall-clock time, as the logs write it.
struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const LocalTime&) const = default;
};

// The local time of `moment` (localtime, honouring TZ).
LocalTime LocalTimeOf(std::time_t moment);

// `text` as an address in the one form above; nothing when it is not an IPv4
// or IPv6 address.
std::optional<std::string> NormalAddress(std::string_view text);

// The remote addresses of the ESTABLISHED connections on local port `port`
// in a socket table's text, each once, in table order.
std::vector<std::string> EstablishedPeers(std::string_view table, int port);

// The whole lines of `bytes`, without their LF or CR LF ends and without the
// zero bytes that a log cut in place holds before its new text. The first line
// is passed over unless `from_start` (the bytes begin the file); a last line
// without its LF is always passed over.
std::vector<std::string_view> WholeLines(std::string_view bytes,
                                         bool from_start);

// What a log tail says of the caller.
struct LogAnswer {
  std::optional<std::string> address;  // nothing: unknown
  bool refused = false;  // the log is not in the form that can be trusted
};

LogAnswer CallerFromSer2netTrace(const std::vector<std::string_view>& lines,
                                 const LocalTime& before);
LogAnswer CallerFromTcpserLog(const std::vector<std::string_view>& lines,
                              const LocalTime& before);
LogAnswer CallerFromDosboxLog(const std::vector<std::string_view>& lines,
                              const LocalTime& before);

// Whether the lines are those of a ser2net trace in hexdump form: each one a
// time-stamped OPEN or CLOSE line or a time-stamped hexdump line.
bool IsHexdumpTrace(const std::vector<std::string_view>& lines);

}  // namespace tolvane

#endif  // NOTIFIER_CALLER_ADDRESS_H_
