// The one way a failure travels in this project.
//
// Library and platform code never prints and never exits: when an operation
// cannot be carried out (a file that does not open, a read past the end of a
// text file, a disk error, a number that does not fit) it throws Failure. Each
// program catches it in the step runner of its run (shell/step_runner.h),
// which chooses the console message by the error tag of the step in progress,
// never by the failure's detail. The detail is what the sysop needs to mend
// the set-up, and goes to standard error as one line (Describe below).
//
// A failure of a file operation keeps the operation, errno, and the file as
// the code that throws it knows it: the DOS path and the host path it resolved
// to (dos_path.h); an open that failed because a parent directory is missing
// names the first missing directory. A failure of a value (a number that does
// not fit, too many records) keeps the file, the line when known, the value and
// the reason, each part optional.
#ifndef PLATFORM_FAILURE_H_
#define PLATFORM_FAILURE_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace dos {

// What a Failure knows. Every part may be empty (0 for line and error).
struct FailureDetail {
  std::string dos_path = {};           // as the configuration or tail gave it
  std::string host_path = {};          // the host path it resolved to
  int line = 0;                        // the line of a text file, from 1
  std::string value = {};              // the value that is wrong
  std::string operation = {};          // "open", "read", "write", ...
  int error = 0;                       // errno of the operation
  std::string reason = {};             // in words, when there is no errno
  std::string missing_directory = {};  // the first parent that does not exist
  std::string dangling_link = {};      // a symbolic link on the way that
  std::string dangling_target = {};    // leads nowhere, and what it names
  std::string unset_variable = {};     // the drive's variable, when unset
};

class Failure : public std::runtime_error {
 public:
  // A failure told in words only.
  explicit Failure(const std::string& reason);
  explicit Failure(FailureDetail detail);

  const FailureDetail& detail() const { return detail_; }
  // errno as an error code of the system category; empty when none.
  std::error_code code() const {
    return detail_.error == 0
               ? std::error_code()
               : std::error_code(detail_.error, std::system_category());
  }

  // The failure as the part after "program: " of a GNU-style diagnostic:
  //   DOS (HOST) line N: VALUE: OPERATION: REASON-OR-STRERROR
  //   [(missing directory DIR)] [(dangling symbolic link [LINK ]to TARGET)]
  //   [(VARIABLE is not set)]
  // where each part is left out (with its separator) when unknown, and the
  // host path stands alone when no DOS path is known; "(HOST)" is left out
  // when it is spelt as the DOS path, and LINK when it is the host path.
  std::string Describe() const;

 private:
  FailureDetail detail_;
};

// A file as the lines on standard error name it: "DOS (HOST)", the host
// path alone when there is no DOS path, the DOS path alone when the host
// path is spelt the same or unknown. The DOS path is shown as the console
// shows it, each byte as its CP437 glyph in UTF-8 (0x99 as "Ö"); the host
// path keeps its bytes.
std::string BothNames(const std::string& dos_path,
                      const std::string& host_path);

// The first directory on the way to `host_path` that does not exist; empty
// when every parent exists.
std::string FirstMissingParent(const std::string& host_path);

// A symbolic link that leads nowhere: what it names does not exist.
struct DanglingLink {
  std::string link;    // the link's host path
  std::string target;  // its content, as written
};

// The first of `host_path` and its parent directories, from the root down,
// that is a dangling symbolic link; nothing when there is none.
std::optional<DanglingLink> FirstDanglingLink(const std::string& host_path);

// Throws Failure for `operation` on the file that `file` names (its paths,
// and the drive variable when it is unset) with the current errno. When an
// open fails with ENOENT, the failure names the first parent directory of
// the host path that does not exist, or else the first dangling symbolic
// link on the way (the file itself included), if any.
[[noreturn]] void ThrowErrno(const std::string& operation, FailureDetail file);
// The same on `host_path` alone (may be empty).
[[noreturn]] void ThrowErrno(const std::string& operation,
                             const std::string& host_path = "");

}  // namespace dos

#endif  // PLATFORM_FAILURE_H_
