#include "platform/failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace dos {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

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

Failure::Failure(FailureDetail detail)
    : std::runtime_error(detail.operation.empty() && detail.error == 0
                             ? detail.reason
                             : detail.operation + ": " +
                                   (detail.error != 0
                                        ? std::strerror(detail.error)
                                        : detail.reason)),
      detail_(std::move(detail)) {}

void Failure::SetDosPath(std::string dos_path) {
  detail_.dos_path = std::move(dos_path);
}

void Failure::SetUnsetVariable(std::string variable) {
  detail_.unset_variable = std::move(variable);
}

void Failure::SetHostPath(std::string host_path) {
  detail_.host_path = std::move(host_path);
}

std::string Failure::Describe() const {
  const FailureDetail& d = detail_;
  std::string text;
  auto part = [&text](const std::string& piece) {
    if (piece.empty()) return;
    if (!text.empty()) text += ": ";
    text += piece;
  };
  std::string where = d.dos_path;
  if (!d.host_path.empty() && d.host_path != d.dos_path) {
    where = where.empty() ? d.host_path : where + " (" + d.host_path + ")";
  }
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
  if (!d.unset_variable.empty()) {
    text += " (" + d.unset_variable + " is not set)";
  }
  return text;
}

void ThrowErrno(const std::string& operation, const std::string& host_path) {
  int error = errno;
  FailureDetail detail{
      .host_path = host_path, .operation = operation, .error = error};
  if (error == ENOENT && operation == "open" && !host_path.empty()) {
    detail.missing_directory = FirstMissingParent(host_path);
  }
  throw Failure(std::move(detail));
}

}  // namespace dos
