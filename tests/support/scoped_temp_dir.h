// A fresh directory for one test, removed afterwards unless the test failed,
// so that a failing test leaves its files to look at.
#ifndef TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
#define TESTS_SUPPORT_SCOPED_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace testing_support {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // `relative` under the directory.
  std::string Path(std::string_view relative) const;

  // Writes `bytes` to `relative`, creating parent directories.
  void WriteFile(std::string_view relative, std::string_view bytes) const;
  // The bytes of `relative`; empty when it is missing.
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

// The whole content of a host file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Makes `path` hold exactly `bytes`, creating parent directories; the test
// fails when it cannot.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
