// The one way a failure travels in this project.
//
// Library and platform code never prints and never exits: when an operation
// cannot be carried out (a file that does not open, a read past the end of a
// text file, a disk error, a number that does not fit) it throws Failure. Each
// program catches it in the one handler of its run, which chooses its message
// by the error tag of the step in progress, never by the failure's detail. The
// detail is kept for debugging and tests.
#ifndef PLATFORM_FAILURE_H_
#define PLATFORM_FAILURE_H_

#include <stdexcept>
#include <string>

namespace dos {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& detail) : std::runtime_error(detail) {}
};

// Throws Failure with `what` and the text of the current errno.
[[noreturn]] void ThrowErrno(const std::string& what);

}  // namespace dos

#endif  // PLATFORM_FAILURE_H_
