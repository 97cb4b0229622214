/*
 * Builds the failures that file operations throw and the text that describes them. ThrowErrno
 * captures errno, looks for the cause along the path when an open found nothing, and throws a
 * Failure holding the detail. The exception's own message is just the operation and the error,
 * while Describe puts together the full text with paths, line and hints.
 */
#include "platform/failure.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/cp437.h"

namespace dos {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string BothNames(const std::string& dos_path,
                      const std::string& host_path) {
  // The DOS path as the console shows it: each byte its CP437 glyph.
  std::string shown = Cp437ToUtf8(dos_path);
  // The raw names are compared, not the shown form, so a path that is the same on both sides
  // appears once.
  if (host_path.empty() || host_path == dos_path) return shown;
  if (dos_path.empty()) return host_path;
  return shown + " (" + host_path + ")";
}

std::optional<DanglingLink> FirstDanglingLink(const std::string& host_path) {
  // Tests each leading part of the path, then the whole: "/a/b/c" gives "/a", "/a/b" and "/a/b/c".
  // The search starts at 1 to pass over the root's slash.
  for (size_t end = host_path.find('/', 1);;
       end = host_path.find('/', end + 1)) {
    std::string path = host_path.substr(0, end);
    struct stat st;
    // The order matters: lstat describes the link itself, and its mode must be read before stat,
    // which follows the link, reuses `st`. Only ENOENT counts, so a loop of links or a refused
    // directory is not called dangling.
    if (!path.empty() && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        stat(path.c_str(), &st) != 0 && errno == ENOENT) {
      std::string target(static_cast<size_t>(PATH_MAX), '\0');
      ssize_t length = readlink(path.c_str(), target.data(), target.size());
      // readlink adds no terminator, so the returned length cuts the buffer; a failed call leaves
      // the target empty.
      target.resize(length < 0 ? 0 : static_cast<size_t>(length));
      return DanglingLink{path, target};
    }
    if (end == std::string::npos) return std::nullopt;
  }
}

// Unlike FirstDanglingLink, it stops at the last slash, so for "/a/b/c" the file itself is not
// tested.
std::string FirstMissingParent(const std::string& host_path) {
  for (size_t slash = host_path.find('/', 1); slash != std::string::npos;
       slash = host_path.find('/', slash + 1)) {
    std::string parent = host_path.substr(0, slash);
    if (!Exists(parent)) return parent;
  }
  return std::string();
}

Failure::Failure(const std::string& reason)
    : Failure(FailureDetail{.reason = reason}) {}

// The base class is initialised before detail_, so the message is built before the detail is moved
// away.
Failure::Failure(FailureDetail detail)
    : std::runtime_error(detail.operation.empty() && detail.error == 0
                             ? detail.reason
                             : detail.operation + ": " +
                                   (detail.error != 0
                                        ? std::strerror(detail.error)
                                        : detail.reason)),
      detail_(std::move(detail)) {}

std::string Failure::Describe() const {
  const FailureDetail& d = detail_;
  std::string text;
  auto part = [&text](const std::string& piece) {
    if (piece.empty()) return;
    if (!text.empty()) text += ": ";
    text += piece;
  };
  std::string where = BothNames(d.dos_path, d.host_path);
  if (d.line > 0) {
    where += (where.empty() ? "line " : " line ") + std::to_string(d.line);
  }
  part(where);
  part(d.value);
  part(d.operation);
  part(d.error != 0 ? std::string(std::strerror(d.error)) : d.reason);
  if (!d.missing_directory.empty()) {
    text += " (missing directory " + d.missing_directory + ")";
  }
  if (!d.dangling_link.empty()) {
    text += " (dangling symbolic link ";
    // When the link is the file itself its path already stands at the front, so only the target is
    // added.
    if (d.dangling_link != d.host_path) text += d.dangling_link + " ";
    text += "to " + d.dangling_target + ")";
  }
  if (!d.unset_variable.empty()) {
    text += " (" + d.unset_variable + " is not set)";
  }
  return text;
}

void ThrowErrno(const std::string& operation, FailureDetail file) {
  // Saved first, because the probes below make system calls that overwrite errno.
  file.error = errno;
  file.operation = operation;
  if (file.error == ENOENT && operation == "open" && !file.host_path.empty()) {
    file.missing_directory = FirstMissingParent(file.host_path);
    // Both are on the way to the file; the one nearer the root is the cause.
    std::optional<DanglingLink> dangling = FirstDanglingLink(file.host_path);
    // Both are leading parts of one path, so the shorter is nearer the root. With "/a/l" dangling,
    // opening "/a/l/b/c" also finds "/a/l/b" missing, and the link is reported.
    if (dangling && (file.missing_directory.empty() ||
                     dangling->link.size() < file.missing_directory.size())) {
      file.missing_directory.clear();
      file.dangling_link = std::move(dangling->link);
      file.dangling_target = std::move(dangling->target);
    }
  }
  throw Failure(std::move(file));
}

void ThrowErrno(const std::string& operation, const std::string& host_path) {
  ThrowErrno(operation, FailureDetail{.host_path = host_path});
}

}  // namespace dos
