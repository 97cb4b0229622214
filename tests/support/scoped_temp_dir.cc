/*
 * Gives a test its own directory under the system's temporary directory and reads and writes files
 * in it. The member functions put that directory's path before a relative name, then hand the work
 * to the filesystem library or to the two whole-file functions at the end, which take a full path.
 */
#include "tests/support/scoped_temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

ScopedTempDir::ScopedTempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "dropsuite-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  // The info is null when no test is running; the directory is then removed.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info != nullptr && info->result()->Failed()) {
    std::fprintf(stderr, "kept test files in %s\n", path_.c_str());
    return;
  }
  // With an error code, remove_all does not throw for a filesystem error, which must not leave a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScopedTempDir::Path(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void ScopedTempDir::WriteFile(std::string_view relative,
                              std::string_view bytes) const {
  WriteWholeFile(Path(relative), bytes);
}

std::string ScopedTempDir::ReadFile(std::string_view relative) const {
  return ReadWholeFile(Path(relative));
}

bool ScopedTempDir::Exists(std::string_view relative) const {
  return std::filesystem::exists(Path(relative));
}

void ScopedTempDir::MakeDir(std::string_view relative) const {
  std::filesystem::create_directories(Path(relative));
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::filesystem::path file(path);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the one check below covers a failed open, a failed write and a
  // failed flush.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace testing_support
