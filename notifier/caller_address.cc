/*
 * Finds the network address of a caller in text that the kernel or a modem bridge wrote. For a
 * log, WholeLines cuts the bytes into lines, the reader for that bridge turns connection lines
 * into candidates, and Latest picks one by the reference time. For a socket table,
 * EstablishedPeers does its own parsing and goes by port instead of time. Both ways put addresses
 * through NormalAddress, so results can be compared as strings. The lines are views into the
 * caller's bytes, which must outlive them, while the answers own their text.
 */
#include "notifier/caller_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace tolvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Callers must watch for -1: EstablishedPeers lets it spoil one step of its sum and then drops the
// number by its `good` flag.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number of `width` digits at `at`, or -1.
int Digits(std::string_view text, size_t at, size_t width) {
  // Tested before a character is read, so a short text gives -1 and not a partial number. "18:41"
  // at 3 with width 2 gives 41.
  if (at + width > text.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A time "YYYY?MM?DD HH:MM:SS" at the start of `text`, its date parts apart
// by `date_mark` and its time apart from the date by `gap`; the 19
// characters it takes.
constexpr size_t kStampWidth = 19;

std::optional<LocalTime> StampAt(std::string_view text, char date_mark,
                                 std::string_view gaps) {
  // The size test comes first because the others read fixed positions up to 16. `gaps` is a set of
  // which one character must stand at index 10, so " T" admits a blank or a T.
  if (text.size() < kStampWidth || text[4] != date_mark ||
      text[7] != date_mark || gaps.find(text[10]) == std::string_view::npos ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  LocalTime t{Digits(text, 0, 4),  Digits(text, 5, 2),  Digits(text, 8, 2),
              Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)};
  // Digits gives -1 for a part that is not a number, and the lower bounds catch that too. Second
  // 60 passes, as a leap second can show it.
  if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
      t.second < 0 || t.second > 60) {
    return std::nullopt;
  }
  return t;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Picks the caller among the candidates: the latest at or before `before`
// by time; of equal times the later line.
struct Candidate {
  std::optional<LocalTime> time;  // none: the log gives no time
  std::string address;
};

LogAnswer Latest(const std::vector<Candidate>& candidates,
                 const LocalTime& before) {
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    // LocalTime compares from the year down to the second, so this is order in time. A candidate
    // exactly at `before` still counts, and one without a time cannot be ruled out here.
    if (c.time && *c.time > before) continue;
    // Where either time is missing, the later line wins. With 18:30 followed by 18:10 the first
    // stays best; with two at 18:30 the second replaces it.
    if (best == nullptr || !c.time || !best->time || *c.time >= *best->time) {
      best = &c;
    }
  }
  LogAnswer answer;
  if (best != nullptr) answer.address = best->address;
  return answer;
}

// "tcp  68 65 6c 6c 6f 0d 0a 32  |hello..2|": a name, one to eight hex pairs
// and between bars one character for each of them.
bool IsHexdumpData(std::string_view rest) {
  size_t at = rest.find(' ');
  if (at == 0 || at == std::string_view::npos) return false;
  for (size_t i = 0; i < at; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return false;
  }
  int bytes = 0;
  while (true) {
    while (at < rest.size() && rest[at] == ' ') ++at;
    if (at >= rest.size()) return false;
    if (rest[at] == '|') break;
    // A pair must be followed by a blank or the end of the text, so "686" is no pair.
    if (at + 2 > rest.size() || HexValue(rest[at]) < 0 ||
        HexValue(rest[at + 1]) < 0 ||
        (at + 2 < rest.size() && rest[at + 2] != ' ')) {
      return false;
    }
    ++bytes;
    at += 2;
  }
  if (bytes < 1 || bytes > 8) return false;
  const std::string_view column = rest.substr(at);
  // Two pairs want a column of four characters, bars included, so "68 65  |hello|" with its seven
  // fails. Going by the count also lets a bar that is itself data stand inside the column.
  return column.size() == static_cast<size_t>(bytes) + 2 &&
         column.back() == '|';
}

// "OPEN (ipv4,203.0.113.7,50312)" gives the address.
std::optional<std::string> OpenedFrom(std::string_view rest) {
  constexpr std::string_view kOpen = "OPEN (";
  if (!StartsWith(rest, kOpen) || rest.back() != ')') return std::nullopt;
  std::string_view inside = rest.substr(kOpen.size());
  inside.remove_suffix(1);
  const size_t first = inside.find(',');
  const size_t last = inside.rfind(',');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  const std::string_view family = inside.substr(0, first);
  if (family != "ipv4" && family != "ipv6") return std::nullopt;
  return NormalAddress(inside.substr(first + 1, last - first - 1));
}

// An event or data line of a ser2net trace: its time and what follows it.
struct TraceLine {
  LocalTime time;
  std::string_view rest;
};

std::optional<TraceLine> TraceLineOf(std::string_view line) {
  std::optional<LocalTime> time = StampAt(line, '/', " ");
  if (!time || line.size() < kStampWidth + 2 || line[kStampWidth] != ' ') {
    return std::nullopt;
  }
  return TraceLine{*time, line.substr(kStampWidth + 1)};
}

// "2027-01-04 18:41:02:140221:INFO:Connection accepted from 203.0.113.7":
// tcpser's time, thread and level, then its message.
struct TcpserLine {
  LocalTime time;
  std::string_view level;
  std::string_view message;
};

std::optional<TcpserLine> TcpserLineOf(std::string_view line) {
  std::optional<LocalTime> time = StampAt(line, '-', " ");
  if (!time || line.size() <= kStampWidth || line[kStampWidth] != ':') {
    return std::nullopt;
  }
  const std::string_view rest = line.substr(kStampWidth + 1);
  const size_t thread_end = rest.find(':');
  if (thread_end == std::string_view::npos) return std::nullopt;
  // In "140221:INFO:Connection accepted" the colons are at 6 and 11, which gives the level "INFO".
  // Later colons, as in an IPv6 address, stay in the message.
  const size_t level_end = rest.find(':', thread_end + 1);
  if (level_end == std::string_view::npos) return std::nullopt;
  return TcpserLine{*time,
                    rest.substr(thread_end + 1, level_end - thread_end - 1),
                    rest.substr(level_end + 1)};
}

bool ContainsBusy(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower.find("busy") != std::string::npos;
}

}  // namespace

LocalTime LocalTimeOf(std::time_t moment) {
  std::tm tm{};
  localtime_r(&moment, &tm);
  // std::tm counts years from 1900 and months from 0, while the logs write both in full.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                   tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

std::optional<std::string> NormalAddress(std::string_view text) {
  // INET6_ADDRSTRLEN includes the closing zero byte, so an address text is always shorter. The
  // copy is made because inet_pton needs a terminated string, which a view does not promise.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string copy(text);
  char out[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    if (inet_ntop(AF_INET, &v4, out, sizeof out) == nullptr) {
      return std::nullopt;
    }
    return std::string(out);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, copy.c_str(), &v6) != 1) return std::nullopt;
  // A mapped address holds the IPv4 one in its last four bytes, already in network order. Without
  // this step one caller could appear under two spellings, depending on the kind of socket that
  // took the connection.
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(&v4, &v6.s6_addr[12], 4);
    if (inet_ntop(AF_INET, &v4, out, sizeof out) == nullptr) {
      return std::nullopt;
    }
  } else if (inet_ntop(AF_INET6, &v6, out, sizeof out) == nullptr) {
    return std::nullopt;
  }
  return std::string(out);
}

std::vector<std::string> EstablishedPeers(std::string_view table, int port) {
  std::vector<std::string> peers;
  for (std::string_view line : WholeLines(table, true)) {
    // Fields apart by blanks: "0:", local, remote, state.
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (fields.size() < 4) {
      while (at < line.size() && line[at] == ' ') ++at;
      if (at >= line.size()) break;
      const size_t end = std::min(line.find(' ', at), line.size());
      fields.push_back(line.substr(at, end - at));
      at = end;
    }
    if (fields.size() < 4 || fields[3] != "01") continue;
    const std::string_view local = fields[1];
    const std::string_view remote = fields[2];
    const size_t local_colon = local.find(':');
    const size_t colon = remote.find(':');
    // Eight hex digits are an IPv4 address, 32 an IPv6 one, and both ends must be of the same
    // kind. This also bounds the reads of `remote` below.
    if (local_colon == std::string_view::npos ||
        colon == std::string_view::npos || (colon != 8 && colon != 32) ||
        local_colon != colon) {
      continue;
    }
    int local_port = 0;
    // Exactly four digits must follow the colon: 1F90 gives 4096 + 3840 + 144 + 0 = 8080.
    bool good = local.size() == local_colon + 5;
    for (size_t i = local_colon + 1; good && i < local.size(); ++i) {
      const int v = HexValue(local[i]);
      good = v >= 0;
      local_port = local_port * 16 + v;
    }
    if (!good || local_port != port) continue;
    // Each 32-bit word as the kernel printed it, in the host's byte order.
    unsigned char bytes[16] = {};
    for (size_t word = 0; good && word < colon / 8; ++word) {
      uint32_t value = 0;
      for (size_t i = 0; good && i < 8; ++i) {
        const int v = HexValue(remote[word * 8 + i]);
        good = v >= 0;
        value = value * 16 + static_cast<uint32_t>(v);
      }
      // 0300007F is first read as the number 0x0300007F. On a little-endian host the swap makes it
      // 0x7F000003, and the loop below stores it from the top byte down as 127, 0, 0, 3, the order
      // inet_ntop wants.
      if constexpr (std::endian::native == std::endian::little) {
        value = __builtin_bswap32(value);
      }
      for (int i = 0; i < 4; ++i) {
        bytes[word * 4 + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
      }
    }
    if (!good) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(colon == 8 ? AF_INET : AF_INET6, bytes, text, sizeof text) ==
        nullptr) {
      continue;
    }
    std::optional<std::string> address = NormalAddress(text);
    if (address &&
        std::find(peers.begin(), peers.end(), *address) == peers.end()) {
      peers.push_back(*address);
    }
  }
  return peers;
}

std::vector<std::string_view> WholeLines(std::string_view bytes,
                                         bool from_start) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  if (!from_start) {
    const size_t first_end = bytes.find('\n');
    if (first_end == std::string_view::npos) return lines;
    at = first_end + 1;
  }
  while (at < bytes.size()) {
    const size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) break;
    std::string_view line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A log cut in place while its writer kept its offset: zero bytes up to
    // where the writer went on.
    const size_t text = line.find_first_not_of('\0');
    // A line of nothing but zero bytes becomes empty yet is still added, so there is one entry for
    // each LF from the starting point on.
    line.remove_prefix(text == std::string_view::npos ? line.size() : text);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool IsHexdumpTrace(const std::vector<std::string_view>& lines) {
  // One line that does not fit, even an empty one, condemns the whole tail. No lines at all give
  // true, so a log without entries means an unknown caller and not a refusal.
  return std::all_of(lines.begin(), lines.end(), [](std::string_view line) {
    std::optional<TraceLine> trace = TraceLineOf(line);
    return trace &&
           (StartsWith(trace->rest, "OPEN (") ||
            StartsWith(trace->rest, "CLOSE ") || IsHexdumpData(trace->rest));
  });
}

LogAnswer CallerFromSer2netTrace(const std::vector<std::string_view>& lines,
                                 const LocalTime& before) {
  if (!IsHexdumpTrace(lines)) return LogAnswer{std::nullopt, true};
  std::vector<Candidate> candidates;
  for (std::string_view line : lines) {
    std::optional<TraceLine> trace = TraceLineOf(line);
    // `trace` needs no test, since IsHexdumpTrace has already parsed each of these lines.
    std::optional<std::string> address = OpenedFrom(trace->rest);
    if (address) candidates.push_back({trace->time, *address});
  }
  return Latest(candidates, before);
}

LogAnswer CallerFromTcpserLog(const std::vector<std::string_view>& lines,
                              const LocalTime& before) {
  constexpr std::string_view kAccepted = "Connection accepted from ";
  std::vector<Candidate> candidates;
  bool last_may_be_busy = false;  // the last candidate's refusal may follow
  for (std::string_view line : lines) {
    std::optional<TcpserLine> entry = TcpserLineOf(line);
    if (!entry) continue;
    if (!StartsWith(entry->message, kAccepted)) {
      // While the flag is set, the last candidate is the newest accepted connection, so pop_back
      // has the right element to take. It is cleared after that, or a second busy line would
      // remove the caller before it as well.
      if (last_may_be_busy && ContainsBusy(entry->message)) {
        candidates.pop_back();
        last_may_be_busy = false;
      }
      continue;
    }
    // Cleared before the address is judged, so that a busy line after a skipped connection cannot
    // remove an earlier caller.
    last_may_be_busy = false;
    std::optional<std::string> address =
        NormalAddress(entry->message.substr(kAccepted.size()));
    // The emulator's own ip232 link is no caller.
    if (entry->level != "INFO" || !address || *address == "127.0.0.1") {
      continue;
    }
    candidates.push_back({entry->time, *address});
    last_may_be_busy = true;
  }
  return Latest(candidates, before);
}

LogAnswer CallerFromDosboxLog(const std::vector<std::string_view>& lines,
                              const LocalTime& before) {
  // "Serial1: A client (" and "SERIAL: Port 1 a client (", each with the
  // port's number.
  struct Form {
    std::string_view head;
    std::string_view after_number;
  };
  constexpr Form kForms[] = {{"Serial", ": A client ("},
                             {"SERIAL: Port ", " a client ("}};
  constexpr std::string_view kConnected = ") has connected.";
  std::vector<Candidate> candidates;
  for (std::string_view line : lines) {
    if (!line.ends_with(kConnected)) continue;
    for (const Form& form : kForms) {
      const std::optional<LocalTime> time = StampAt(line, '-', " T");
      // A stamped line must have its form at index 20, an unstamped one at 0. As the line ends
      // with kConnected, which cannot overlap a stamp, it is long enough for the substr below.
      const size_t start = time ? kStampWidth + 1 : 0;
      if (line.substr(start, form.head.size()) != form.head) continue;
      size_t at = start + form.head.size();
      const size_t digits = at;
      while (at < line.size() && IsDigit(line[at])) ++at;
      if (at == digits ||
          line.substr(at, form.after_number.size()) != form.after_number) {
        continue;
      }
      at += form.after_number.size();
      // Keeps the length computed next from going below zero, which in size_t would wrap to a huge
      // count.
      if (at > line.size() - kConnected.size()) continue;
      std::optional<std::string> address =
          NormalAddress(line.substr(at, line.size() - kConnected.size() - at));
      if (!address) continue;
      candidates.push_back({time, *address});
      break;
    }
  }
  return Latest(candidates, before);
}

}  // namespace tolvane
