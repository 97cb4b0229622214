// DOS paths on the host file system.
//
// A DOS path from the command line or a configuration file becomes a host path
// so:
// - "\" and "/" are both separators.
// - A drive prefix "X:" (either case) stands for the directory named by the
//   environment variable DOS_DRIVE_X (letter upper-cased); an unmapped drive
//   stands for the host root.
// - A path with a leading separator and no drive starts at the host root; any
//   other path is relative to the current directory.
// - Each component that exists with exactly its name is taken as it is;
//   otherwise an existing entry whose name equals it ignoring the case of a-z
//   (the first in byte order when several match); otherwise the component keeps
//   its spelling, and a file created there gets that name.
#ifndef PLATFORM_DOS_PATH_H_
#define PLATFORM_DOS_PATH_H_

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace dos {

// A DOS path resolved once: the DOS name as given, the host path it named at
// that moment, and the drive variable that is unset when its drive is not
// mapped. Files are opened through it, so that a failure on the file names
// both paths from where it is thrown.
class DosPath {
 public:
  DosPath() = default;  // names no file
  // `dos_name` resolved now (HostPath below).
  static DosPath Resolve(std::string_view dos_name);
  // A file known by its host path alone.
  static DosPath OfHost(std::string host_path);

  const std::string& dos() const { return dos_; }
  const std::string& host() const { return host_; }
  const std::string& unset_variable() const { return unset_variable_; }

  // A failure's detail naming this file (both paths; the drive variable
  // belongs to failures of file operations, see ThrowErrno below).
  FailureDetail Names() const;

 private:
  std::string dos_;
  std::string host_;
  std::string unset_variable_;
};

// Throws Failure for `operation` on `file`, with the current errno, naming
// both paths and the drive variable when it is unset.
[[noreturn]] void ThrowErrno(const std::string& operation, const DosPath& file);

// The host path that `dos_path` names. An empty DOS path gives an empty host
// path, which names no file.
std::string HostPath(std::string_view dos_path);

// The environment variable that would map the drive of `dos_path`
// ("DOS_DRIVE_C") when the path has a drive prefix and the variable is unset
// or empty; empty otherwise.
std::string UnmappedDriveVariable(std::string_view dos_path);

}  // namespace dos

#endif  // PLATFORM_DOS_PATH_H_
