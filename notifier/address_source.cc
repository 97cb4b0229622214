/*
 * Parses the ADDRESS FROM setting into a source and samples that source for a caller's address.
 * SampleAddress either asks the kernel's socket tables through PeersOnPort or reads the end of a
 * log and passes its whole lines to the parser for that log's format. Nothing is kept between
 * calls, and failures on the way end as the sample's warning text.
 */
#include "notifier/address_source.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/base/text.h"
#include "platform/failure.h"
#include "platform/shared_file.h"

namespace tolvane {
namespace {

struct SourceWord {
  std::string_view word;
  AddressFrom from;
};
// The words are in upper case because ParseAddressSource raises the setting's word to upper case
// before it compares.
constexpr SourceWord kWords[] = {{"PORT", AddressFrom::kPort},
                                 {"SER2NET", AddressFrom::kSer2net},
                                 {"TCPSER", AddressFrom::kTcpser},
                                 {"DOSBOX", AddressFrom::kDosbox}};

std::string_view WordOf(AddressFrom from) {
  switch (from) {
    case AddressFrom::kPort:
      return "port";
    case AddressFrom::kSer2net:
      return "ser2net";
    case AddressFrom::kTcpser:
      return "tcpser";
    case AddressFrom::kDosbox:
      return "dosbox";
  }
  return "";
}

// Reads until a read returns nothing instead of asking for the size first: files under /proc
// report a size of 0 although they have content.
std::string ReadWhole(const std::string& host_path) {
  dos::SharedFile file =
      dos::SharedFile::Open(host_path, dos::OpenMode::kReadExisting);
  std::string text;
  char buffer[65536];
  while (true) {
    const size_t got = file.Read(buffer, sizeof buffer);
    if (got == 0) break;
    text.append(buffer, got);
  }
  return text;
}

// Throws the stored exception again so that its type can select the text. The last handler covers
// things thrown that are not exceptions by type, which SampleAddress needs to keep its promise
// never to throw.
std::string FailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const dos::Failure& f) {
    return f.Describe();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

std::optional<AddressSource> ParseAddressSource(std::string_view value,
                                                std::string* reason) {
  auto fail = [reason](std::string why) -> std::optional<AddressSource> {
    if (reason != nullptr) *reason = std::move(why);
    return std::nullopt;
  };
  const std::string_view text = base::TrimView(value);
  // Only a space ends the word. Without one, gap is npos, substr takes the whole text as the word
  // and rest stays empty, which each form below refuses.
  const size_t gap = text.find(' ');
  const std::string word = base::UpperCase(text.substr(0, gap));
  const auto known =
      std::find_if(std::begin(kWords), std::end(kWords),
                   [&word](const SourceWord& w) { return w.word == word; });
  if (known == std::end(kWords)) {
    return fail("not one of port N, ser2net PATH, tcpser PATH, dosbox PATH");
  }
  const std::string_view rest = gap == std::string_view::npos
                                    ? std::string_view()
                                    : base::TrimView(text.substr(gap + 1));
  AddressSource source;
  source.from = known->from;
  if (source.from == AddressFrom::kPort) {
    int port = 0;
    // Five digits at most keep port below 100000, so the sum cannot overflow. Once digits is false
    // it stays false: "23a4" stops adding after 23 and is refused, "65536" passes the loop and
    // fails the range test, "0080" gives 80.
    bool digits = !rest.empty() && rest.size() <= 5;
    for (char c : rest) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) port = port * 10 + (c - '0');
    }
    if (!digits || port < 1 || port > 65535) {
      return fail("port needs a TCP port number from 1 to 65535");
    }
    source.port = port;
    return source;
  }
  if (rest.empty()) {
    return fail(std::string(WordOf(source.from)) +
                " needs the path of its log");
  }
  // The path is kept unresolved and may contain spaces; SampleAddress resolves it at each sample.
  source.path = std::string(rest);
  return source;
}

std::string SourceText(const AddressSource& source) {
  std::string text(WordOf(source.from));
  text += ' ';
  text += source.from == AddressFrom::kPort ? std::to_string(source.port)
                                            : source.path;
  return text;
}

FileTail ReadFileTail(const dos::DosPath& path, size_t limit) {
  dos::SharedFile file =
      dos::SharedFile::Open(path, dos::OpenMode::kReadExisting);
  // The size is taken once, so bytes appended during the read are left for a later one. With the
  // default limit of 262144, a file of 300000 bytes is read from offset 37856 and from_start is
  // false.
  const int64_t size = file.Size();
  const int64_t start = size > static_cast<int64_t>(limit)
                            ? size - static_cast<int64_t>(limit)
                            : 0;
  FileTail tail;
  tail.from_start = start == 0;
  tail.bytes.resize(static_cast<size_t>(size - start));
  size_t got = 0;
  // One read may return less than was asked for, so the loop goes on from where the last ended.
  while (got < tail.bytes.size()) {
    const size_t n =
        file.ReadAt(start + static_cast<int64_t>(got), tail.bytes.data() + got,
                    tail.bytes.size() - got);
    if (n == 0) break;  // cut shorter meanwhile
    got += n;
  }
  // Drops the zero bytes that resize put in beyond what was really read.
  tail.bytes.resize(got);
  file.Close();
  return tail;
}

std::vector<std::string> PeersOnPort(int port) {
  std::vector<std::string> peers;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::string text;
    try {
      text = ReadWhole(table);
    } catch (...) {
      continue;  // a kernel without IPv6
    }
    // An address is listed once, however many connections it has and in whichever table.
    // SampleAddress relies on this: two connections from one address still count as one caller.
    for (std::string& peer : EstablishedPeers(text, port)) {
      if (std::find(peers.begin(), peers.end(), peer) == peers.end()) {
        peers.push_back(std::move(peer));
      }
    }
  }
  return peers;
}

AddressSample SampleAddress(const AddressSource& source,
                            const LocalTime& reference) {
  AddressSample sample;
  // Path resolution, reading and parsing all stay inside this try, so a failure in them becomes a
  // warning.
  try {
    if (source.from == AddressFrom::kPort) {
      std::vector<std::string> peers = PeersOnPort(source.port);
      // Two callers on the port at once (a refusal being sent): which one
      // is this call's cannot be told.
      if (peers.size() == 1) sample.address = peers.front();
      // No peer, or more than one, is an unknown address without a warning.
      return sample;
    }
    const dos::DosPath path = dos::DosPath::Resolve(source.path);
    const FileTail tail = ReadFileTail(path);
    const std::vector<std::string_view> lines =
        WholeLines(tail.bytes, tail.from_start);
    LogAnswer answer;
    // kPort has returned already; its case only keeps the switch complete.
    switch (source.from) {
      case AddressFrom::kSer2net:
        answer = CallerFromSer2netTrace(lines, reference);
        break;
      case AddressFrom::kTcpser:
        answer = CallerFromTcpserLog(lines, reference);
        break;
      case AddressFrom::kDosbox:
        answer = CallerFromDosboxLog(lines, reference);
        break;
      case AddressFrom::kPort:
        break;
    }
    if (answer.refused) {
      sample.warning = std::string(kAddressFromName) + ": " +
                       dos::BothNames(path.dos(), path.host()) +
                       " is not a ser2net trace in hexdump form "
                       "(trace-hexdump: true): a caller's own bytes could "
                       "name any address there, so none is read from it";
      return sample;
    }
    sample.address = answer.address;
  } catch (...) {
    // The warning names the setting, since the failure's own text may not.
    sample.address.reset();
    sample.warning = std::string(kAddressFromName) + ": " +
                     FailureText(std::current_exception());
  }
  return sample;
}

}  // namespace tolvane
