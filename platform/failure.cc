#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace dos {

void ThrowErrno(const std::string& what) {
  throw Failure(what + ": " + std::strerror(errno));
}

}  // namespace dos
