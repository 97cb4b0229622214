/*
 * Turns the watcher's state into a small text file and back, and works out that file's name and
 * directory. Writing builds lines in a fixed order; reading takes them off the front of one
 * shrinking string_view in the same order, so a change to a line on one side needs its match on
 * the other. Parsing is strict: a missing, reordered, malformed or surplus line makes
 * ParseWatchState return nothing instead of a partly filled state.
 */
#include "notifier/watch_state.h"

#include <charconv>
#include <cstdio>

#include "platform/base/text.h"

namespace tolvane {
namespace {

// The three headers must stay equally long, because ParseWatchState strips kHeader1.size() bytes
// whichever version matched.
constexpr std::string_view kHeader1 = "tolvane-watch 1\n";
constexpr std::string_view kHeader2 = "tolvane-watch 2\n";
constexpr std::string_view kHeader3 = "tolvane-watch 3\n";
// A host path is longer than a mark; the write-file line may hold one.
constexpr size_t kPathBytes = 4096;
constexpr char kHexDigits[] = "0123456789abcdef";

// The unsigned loop variable matters: as a negative char, 0xff shifted right would index before
// kHexDigits. Here it gives "ff".
std::string Hex(std::string_view bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kHexDigits[c >> 4];
    hex += kHexDigits[c & 15];
  }
  return hex;
}

// Takes lowercase only, the form Hex writes; -1 marks any other character, 'A' included.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads "NAME HEX\n" (HEX of at most kMarkBytes bytes, maybe none) at the
// front of `text` into `bytes` and takes it off.
bool TakeHexField(std::string_view& text, std::string_view name,
                  std::string& bytes, size_t limit = kMarkBytes) {
  if (text.substr(0, name.size()) != name) return false;
  text.remove_prefix(name.size());
  if (text.empty() || text.front() != ' ') return false;
  text.remove_prefix(1);
  const size_t end = text.find('\n');
  // `end` is the number of hex digits. With the default limit of 256 bytes up to 512 are taken,
  // and 0 gives empty bytes. The even count keeps text[i + 1] below inside the field.
  if (end == std::string_view::npos || end % 2 != 0 || end > 2 * limit) {
    return false;
  }
  bytes.clear();
  for (size_t i = 0; i < end; i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    // A failure here leaves `text` and `bytes` partly changed, so callers must drop both on false.
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  text.remove_prefix(end + 1);
  return true;
}

// Reads "NAME DIGITS\n" at the front of `text` into `value` and takes it off.
template <typename Number>
bool TakeField(std::string_view& text, std::string_view name, Number& value) {
  if (text.substr(0, name.size()) != name) return false;
  text.remove_prefix(name.size());
  if (text.empty() || text.front() != ' ') return false;
  text.remove_prefix(1);
  // from_chars would take a minus sign for a signed Number, so the first character must be a
  // digit: "offset -3" fails here.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // An overflowing number sets `error`, as 65536 does for a uint16_t. The end test must come
  // before the dereference; "3x" stops at the 'x' and fails.
  if (error != std::errc() || end == text.data() + text.size() ||
      *end != '\n') {
    return false;
  }
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  return true;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string InHandText(const CallInHand& call) {
  std::string text = "call " + std::to_string(call.offset) + "\ncall-head " +
                     Hex(call.marks.head) + "\ncall-tail " +
                     Hex(call.marks.tail) + "\n";
  if (call.writing) {
    const CallWrite& write = *call.writing;
    // The count goes through uint16_t because TakeField refuses a minus sign: -2 is written as
    // 65534, and TakeInHand casts it back to -2.
    text += "write-file " + Hex(write.drop_file) + "\nwrite-record " +
            std::to_string(write.record) + "\nwrite-count " +
            std::to_string(static_cast<uint16_t>(write.count_before)) +
            "\nwrite-name " + Hex(write.name) + "\n";
  }
  return text;
}

bool TakeInHand(std::string_view& text, CallInHand& call) {
  if (!TakeField(text, "call", call.offset) ||
      !TakeHexField(text, "call-head", call.marks.head) ||
      !TakeHexField(text, "call-tail", call.marks.tail)) {
    return false;
  }
  // The text may end here, before the run's first write. Anything further must be all four write
  // lines, so a file cut off between them is refused.
  if (text.empty()) return true;
  CallWrite write;
  uint16_t count = 0;
  if (!TakeHexField(text, "write-file", write.drop_file, kPathBytes) ||
      !TakeField(text, "write-record", write.record) ||
      !TakeField(text, "write-count", count) ||
      !TakeHexField(text, "write-name", write.name)) {
    return false;
  }
  write.count_before = static_cast<int16_t>(count);
  call.writing = std::move(write);
  return true;
}

}  // namespace

// Keeps the device and inode, since the log is the same file. With no call in hand the result is
// an unchanged copy.
WatchState WatchState::Handled() const {
  if (!in_hand) return *this;
  return WatchState{device, inode, in_hand->offset, in_hand->marks};
}

std::string WatchStateText(const WatchState& state) {
  std::string text(state.in_hand ? kHeader3
                   : state.marks ? kHeader2
                                 : kHeader1);
  text += "device " + std::to_string(state.device) + "\ninode " +
          std::to_string(state.inode) + "\noffset " +
          std::to_string(state.offset) + "\n";
  if (state.marks || state.in_hand) {
    // A call in hand with unknown marks writes two empty ones, so such a state reads back with
    // empty marks, not unknown ones.
    const LogMarks marks = state.marks.value_or(LogMarks{});
    text += "head " + Hex(marks.head) + "\ntail " + Hex(marks.tail) + "\n";
  }
  if (state.in_hand) text += InHandText(*state.in_hand);
  return text;
}

std::optional<WatchState> ParseWatchState(std::string_view text) {
  const bool in_hand = text.substr(0, kHeader3.size()) == kHeader3;
  const bool marked = in_hand || text.substr(0, kHeader2.size()) == kHeader2;
  if (!marked && text.substr(0, kHeader1.size()) != kHeader1) {
    return std::nullopt;
  }
  text.remove_prefix(kHeader1.size());
  WatchState state;
  if (!TakeField(text, "device", state.device) ||
      !TakeField(text, "inode", state.inode) ||
      !TakeField(text, "offset", state.offset)) {
    return std::nullopt;
  }
  if (marked) {
    LogMarks marks;
    if (!TakeHexField(text, "head", marks.head) ||
        !TakeHexField(text, "tail", marks.tail)) {
      return std::nullopt;
    }
    state.marks = std::move(marks);
  }
  if (in_hand) {
    CallInHand call;
    if (!TakeInHand(text, call)) return std::nullopt;
    state.in_hand = std::move(call);
  }
  // Bytes left over mean another format. Mark lines under a version 1 header end up here, as they
  // are read only when `marked` is set.
  if (!text.empty()) return std::nullopt;
  return state;
}

std::string WatchStateFileName(std::string_view absolute_host_path) {
  std::string_view path = absolute_host_path;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string name;
  bool after_slash = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '/') {
      // A run of slashes gives one '-': "srv//a.cfg" becomes "srv-a.cfg".
      if (!after_slash) name += '-';
      after_slash = true;
      continue;
    }
    after_slash = false;
    // '-' is not plain, because it stands for a slash: "/a-b" becomes "a\x2db" while "/a/b"
    // becomes "a-b". A dot is escaped only as the first character of the trimmed path.
    const bool plain = base::IsAsciiLetter(path[i]) ||
                       base::IsAsciiDigit(path[i]) || c == '_' || c == ':' ||
                       (c == '.' && i != 0);
    if (plain) {
      name += static_cast<char>(c);
    } else {
      // Four characters and the terminating NUL.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      name += escaped;
    }
  }
  if (name.empty()) name = "-";
  return name + ".state";
}

std::string WatchStateDirectory(const char* state_directory,
                                const char* xdg_state_home, const char* home) {
  // Once set and not empty, this variable decides alone: a relative first entry gives "" without
  // trying the other two. A relative `xdg_state_home`, in contrast, is passed over and `home` is
  // tried.
  if (state_directory != nullptr && state_directory[0] != '\0') {
    std::string first(state_directory);
    first = first.substr(0, first.find(':'));
    return !first.empty() && first.front() == '/' ? first : "";
  }
  if (IsAbsolute(xdg_state_home)) {
    return std::string(xdg_state_home) + "/dropsuite";
  }
  if (IsAbsolute(home)) return std::string(home) + "/.local/state/dropsuite";
  return "";
}

}  // namespace tolvane
