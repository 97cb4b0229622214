#include "notifier/watch_state.h"

#include <charconv>
#include <cstdio>

#include "platform/base/text.h"

namespace tolvane {
namespace {

constexpr std::string_view kHeader = "tolvane-watch 1";

// Reads "NAME DIGITS\n" at the front of `text` into `value` and takes it off.
template <typename Number>
bool TakeField(std::string_view& text, std::string_view name, Number& value) {
  if (text.substr(0, name.size()) != name) return false;
  text.remove_prefix(name.size());
  if (text.empty() || text.front() != ' ') return false;
  text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + text.size() ||
      *end != '\n') {
    return false;
  }
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  return true;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string WatchStateText(const WatchState& state) {
  return std::string(kHeader) + "\ndevice " + std::to_string(state.device) +
         "\ninode " + std::to_string(state.inode) + "\noffset " +
         std::to_string(state.offset) + "\n";
}

std::optional<WatchState> ParseWatchState(std::string_view text) {
  if (text.substr(0, kHeader.size() + 1) != std::string(kHeader) + "\n") {
    return std::nullopt;
  }
  text.remove_prefix(kHeader.size() + 1);
  WatchState state;
  if (!TakeField(text, "device", state.device) ||
      !TakeField(text, "inode", state.inode) ||
      !TakeField(text, "offset", state.offset) || !text.empty()) {
    return std::nullopt;
  }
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
      if (!after_slash) name += '-';
      after_slash = true;
      continue;
    }
    after_slash = false;
    const bool plain = base::IsAsciiLetter(path[i]) ||
                       base::IsAsciiDigit(path[i]) || c == '_' || c == ':' ||
                       (c == '.' && i != 0);
    if (plain) {
      name += static_cast<char>(c);
    } else {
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
