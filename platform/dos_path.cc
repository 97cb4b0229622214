/*
 * Turns DOS paths into host paths by walking them one component at a time and looking each up in
 * the directory reached so far. The result therefore depends on the environment and on the files
 * present at the time of the call. DosPath keeps one such result together with the name it came
 * from, and ThrowErrno copies both into the failure it throws.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/text.h"

namespace dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// lstat does not follow a link, so a symbolic link counts as existing even when its target is
// gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The name of the entry of `dir` that matches `component` ignoring case, the
// first in byte order, if there is one.
std::optional<std::string> FindIgnoringCase(const std::string& dir,
                                            std::string_view component) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(
      opendir(dir.empty() ? "." : dir.c_str()), closedir);
  // A directory that is missing or cannot be read gives no match, so the component keeps its
  // spelling.
  if (!handle) return std::nullopt;
  std::optional<std::string> best;
  // readdir returns entries in no fixed order, so all are read and the smallest name kept. The
  // name is copied because the next readdir may overwrite the entry.
  while (dirent* entry = readdir(handle.get())) {
    std::string_view name(entry->d_name);
    if (!base::EqualsUpperCased(name, component)) continue;
    if (!best || name < *best) best = std::string(name);
  }
  return best;
}

std::string DriveVariable(char letter) {
  std::string variable = "DOS_DRIVE_";
  variable += base::UpperAscii(letter);
  return variable;
}

// Unset and empty count alike here and in UnmappedDriveVariable; the two must agree, or a failure
// would name the wrong cause.
std::string DriveRoot(char letter) {
  const char* value = std::getenv(DriveVariable(letter).c_str());
  if (value == nullptr || *value == '\0') return "/";
  return value;
}

}  // namespace

DosPath DosPath::Resolve(std::string_view dos_name) {
  DosPath path;
  path.dos_ = std::string(dos_name);
  path.host_ = HostPath(dos_name);
  path.unset_variable_ = UnmappedDriveVariable(dos_name);
  return path;
}

DosPath DosPath::OfHost(std::string host_path) {
  DosPath path;
  path.host_ = std::move(host_path);
  return path;
}

FailureDetail DosPath::Names() const {
  return FailureDetail{.dos_path = dos_, .host_path = host_};
}

// errno is read only in the overload called last, so nothing added before that call may change it.
void ThrowErrno(const std::string& operation, const DosPath& file) {
  FailureDetail detail = file.Names();
  detail.unset_variable = file.unset_variable();
  ThrowErrno(operation, std::move(detail));
}

std::string UnmappedDriveVariable(std::string_view dos_path) {
  if (dos_path.size() < 2 || !base::IsAsciiLetter(dos_path[0]) ||
      dos_path[1] != ':') {
    return std::string();
  }
  std::string variable = DriveVariable(dos_path[0]);
  const char* value = std::getenv(variable.c_str());
  return value == nullptr || *value == '\0' ? variable : std::string();
}

std::string HostPath(std::string_view dos_path) {
  if (dos_path.empty()) return std::string();

  std::string host;
  // The drive is cut off before the split, so "C:X" and "C:\X" both start at the drive's root.
  if (dos_path.size() >= 2 && base::IsAsciiLetter(dos_path[0]) &&
      dos_path[1] == ':') {
    host = DriveRoot(dos_path[0]);
    dos_path.remove_prefix(2);
  } else if (IsSeparator(dos_path[0])) {
    host = "/";
  }

  std::vector<std::string_view> components;
  size_t start = 0;
  for (size_t i = 0; i <= dos_path.size(); ++i) {
    // The index runs one past the end to close the last component; doubled separators leave empty
    // runs, which are dropped.
    if (i == dos_path.size() || IsSeparator(dos_path[i])) {
      if (i > start) components.push_back(dos_path.substr(start, i - start));
      start = i + 1;
    }
  }
  bool trailing_separator = !dos_path.empty() && IsSeparator(dos_path.back());

  for (std::string_view component : components) {
    std::string dir = host;
    if (!host.empty() && host.back() != '/') host += '/';
    std::string candidate = host + std::string(component);
    // "." and ".." are kept as written, not collapsed: "sub\..\SUB" can become "sub/../sub".
    if (component == "." || component == ".." || Exists(candidate)) {
      host = candidate;
      continue;
    }
    if (auto match = FindIgnoringCase(dir, component)) {
      host += *match;
    } else {
      host = candidate;
    }
  }
  // A path that already ends in a slash, such as the root for "Q:\", gets no second one.
  if (trailing_separator && (host.empty() || host.back() != '/')) host += '/';
  if (host.empty()) host = ".";
  return host;
}

}  // namespace dos
