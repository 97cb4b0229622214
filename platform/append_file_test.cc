/*
 * Runs AppendFile on real files in temporary directories and compares the whole contents
 * afterwards. The first tests cover where the text lands, with and without a SAUCE trailer; the
 * later ones check that the old bytes come back after an early destruction or a failed write.
 * Write failures are made real by a file size limit, set in a child process so that it cannot
 * touch the other tests.
 */
#include "platform/append_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "tests/support/bbs_files.h"
#include "tests/support/scoped_temp_dir.h"

namespace dos {
namespace {

using testing_support::SauceCommentBytes;
using testing_support::SauceRecordBytes;
using testing_support::ScopedTempDir;

constexpr char kCtrlZ = '\x1a';
const LockPatience kPatient{.limit = std::chrono::seconds(10)};

// Appends `text` to `path`; returns where writing started.
int64_t AppendTo(const std::string& path, const std::string& text) {
  AppendFile file = AppendFile::Open(path, kPatient);
  int64_t start = file.start();
  file.Write(text);
  file.Finish();
  return start;
}

// A new file is empty, so there is no window to search and writing starts at 0.
TEST(AppendFileStart, MissingFileIsCreated) {
  ScopedTempDir dir;
  EXPECT_EQ(AppendTo(dir.Path("NEW.ANS"), "hello\r\n"), 0);
  EXPECT_EQ(dir.ReadFile("NEW.ANS"), "hello\r\n");
}

// `text` with each '^' turned into a Ctrl-Z.
std::string Marks(std::string text) {
  for (char& c : text) {
    if (c == '^') c = kCtrlZ;
  }
  return text;
}

TEST(AppendFileStart, CtrlZRule) {
  struct Case {
    const char* what;
    std::string old_bytes;
    std::string text;
    std::string result;
  };
  // With 127 bytes after it, a Ctrl-Z is the first byte of the 128-byte window; one more 'x'
  // pushes it out.
  const std::string x127(127, 'x');
  const std::string x200(200, 'x');
  // The text overwrites from the mark and cuts nothing off. In "abc^de^fghij" NEW covers "^de", so
  // "^fghij" stays. In the 128-byte case it covers the Ctrl-Z and two of the 127 'x', which leaves
  // 125.
  const Case cases[] = {
      {"no Ctrl-Z: at the end", "abc", "NEW", "abcNEW"},
      {"Ctrl-Z last", Marks("abc^"), "NEW", "abcNEW"},
      {"first of several Ctrl-Z; later old bytes beyond the text stay",
       Marks("abc^de^fghij"), "NEW", Marks("abcNEW^fghij")},
      {"text longer than the old tail", Marks("abc^de"), "NEWTEXT",
       "abcNEWTEXT"},
      {"Ctrl-Z exactly 128 bytes from the end", Marks("ab^") + x127, "NEW",
       "abNEW" + x127.substr(2)},
      {"Ctrl-Z 129 bytes from the end is ignored", Marks("ab^x") + x127, "NEW",
       Marks("ab^x") + x127 + "NEW"},
      {"earlier Ctrl-Z ignored, one in the window taken",
       Marks("a^") + x200 + Marks("^b"), "NEW", Marks("a^") + x200 + "NEW"},
      {"empty text leaves the file as it was", Marks("abc^de"), "",
       Marks("abc^de")},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    dir.WriteFile("F", c.old_bytes);
    AppendTo(dir.Path("F"), c.text);
    EXPECT_EQ(dir.ReadFile("F"), c.result) << c.what;
  }
}

TEST(AppendFileStart, SauceTrailerStaysAtTheEnd) {
  struct Case {
    const char* what;
    std::string old_bytes;
    std::string text;
    std::string result;
  };
  // The sizes matter: the first argument of SauceRecordBytes is the file size field, expected to
  // go from 16 to 16 + 6 = 22.
  const std::string art = "\x1b[1;31mART\x1b[0m\r\n";  // 16 bytes
  const std::string text = "DROP\r\n";                 // 6 bytes
  const std::string x200(200, 'x');
  // Where the trailer is malformed, the Ctrl-Z rule applies. The record fills the whole 128-byte
  // window and the Ctrl-Z before it lies one byte outside, so the text lands at the very end,
  // after the record. In the case with 120 'y' the Ctrl-Z is the window's first byte: the six
  // bytes of text cover "^SAUCE" and leave "00".
  const Case cases[] = {
      {"SAUCE without comments", art + kCtrlZ + SauceRecordBytes(16, 0), text,
       art + text + kCtrlZ + SauceRecordBytes(22, 0)},
      {"SAUCE with two comment lines",
       art + kCtrlZ + SauceCommentBytes(2) + SauceRecordBytes(16, 2), text,
       art + text + kCtrlZ + SauceCommentBytes(2) + SauceRecordBytes(22, 2)},
      {"file size field wrong before: set to the text's length",
       art + kCtrlZ + SauceRecordBytes(999, 0), text,
       art + text + kCtrlZ + SauceRecordBytes(22, 0)},
      {"Ctrl-Z in the last 128 bytes and a SAUCE record",
       art + kCtrlZ + SauceRecordBytes(16, 0, Marks("Dr^p")), text,
       art + text + kCtrlZ + SauceRecordBytes(22, 0, Marks("Dr^p"))},
      {"a Ctrl-Z ending the text stays text",
       Marks("ab^") + kCtrlZ + SauceRecordBytes(3, 0), text,
       Marks("ab^") + text + kCtrlZ + SauceRecordBytes(9, 0)},
      {"empty text leaves a SAUCE file as it was",
       art + kCtrlZ + SauceRecordBytes(999, 0), "",
       art + kCtrlZ + SauceRecordBytes(999, 0)},
      {"comment count without COMNT: at the end",
       art + kCtrlZ + SauceRecordBytes(16, 1), text,
       art + kCtrlZ + SauceRecordBytes(16, 1) + text},
      {"comment count larger than the file: at the end",
       art + kCtrlZ + SauceCommentBytes(1) + SauceRecordBytes(16, 9), text,
       art + kCtrlZ + SauceCommentBytes(1) + SauceRecordBytes(16, 9) + text},
      {"comment count too small: at the end",
       art + kCtrlZ + SauceCommentBytes(2) + SauceRecordBytes(16, 1), text,
       art + kCtrlZ + SauceCommentBytes(2) + SauceRecordBytes(16, 1) + text},
      {"no Ctrl-Z before the record: at the end", art + SauceRecordBytes(16, 0),
       text, art + SauceRecordBytes(16, 0) + text},
      {"the record alone: at the end", SauceRecordBytes(0, 0), text,
       SauceRecordBytes(0, 0) + text},
      {"\"SAUCE00\" earlier in a plain file: at the end", "SAUCE00" + x200,
       text, "SAUCE00" + x200 + text},
      {"\"SAUCE00\" in the last 128 bytes, not at their start: Ctrl-Z rule",
       x200 + Marks("^SAUCE00") + std::string(120, 'y'), text,
       x200 + text + "00" + std::string(120, 'y')},
      {"a SAUCE version other than 00: Ctrl-Z rule",
       art + Marks("^") + "SAUCE01" + SauceRecordBytes(16, 0).substr(7), text,
       art + Marks("^") + "SAUCE01" + SauceRecordBytes(16, 0).substr(7) + text},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    // A fresh directory for each case, so no bytes of the one before can remain in F.
    dir.WriteFile("F", c.old_bytes);
    AppendTo(dir.Path("F"), c.text);
    EXPECT_EQ(dir.ReadFile("F"), c.result) << c.what;
  }
}

TEST(AppendFileStart, ManyWritesAndLargeWritesArriveInOrder) {
  ScopedTempDir dir;
  dir.WriteFile("F", std::string("old\x1a") + "tail");
  std::string expected = "old";
  {
    AppendFile file = AppendFile::Open(dir.Path("F"), kPatient);
    // The 3000 lines come to 31890 bytes and all fit in the 64 KiB buffer, so nothing is written
    // yet.
    for (int i = 0; i < 3000; ++i) {
      std::string line = "line " + std::to_string(i) + "\r\n";
      file.Write(line);
      expected += line;
    }
    std::string big(200 * 1024, 'B');
    // Too large to buffer: the waiting lines must be flushed first, then this goes straight to the
    // file. The "end" after it is buffered again and written by Finish.
    file.Write(big);
    expected += big;
    file.Write("end");
    expected += "end";
    file.Finish();
  }
  EXPECT_EQ(dir.ReadFile("F"), expected);
}

TEST(AppendFileRestore, DestroyedBeforeFinishRestoresTheFile) {
  const std::string old_bytes = std::string("keep\x1a") + "old tail";
  // Two writes of 10 bytes never leave the buffer, so the file was not touched and needs no
  // undoing. Writes of 300 KiB go directly to the file, so the old tail must be written back and
  // the length cut.
  for (size_t size : {size_t{10}, size_t{300 * 1024}}) {
    ScopedTempDir dir;
    dir.WriteFile("F", old_bytes);
    {
      // There is no Finish on purpose; the end of this scope destroys the object, and that
      // restores the file.
      AppendFile file = AppendFile::Open(dir.Path("F"), kPatient);
      file.Write(std::string(size, 'N'));  // the large one reaches the disk
      file.Write(std::string(size, 'M'));
    }
    EXPECT_EQ(dir.ReadFile("F"), old_bytes) << size;
  }
}

// Open creates a missing file but not a missing directory. Both paths must fail with Failure,
// already at the open.
TEST(AppendFileRestore, DirectoryFails) {
  ScopedTempDir dir;
  dir.MakeDir("D.ANS");
  EXPECT_THROW(AppendFile::Open(dir.Path("D.ANS"), kPatient), Failure);
  EXPECT_THROW(AppendFile::Open(dir.Path("NOWHERE/F.ANS"), kPatient), Failure);
}

// Runs `body` in a child process whose files may not grow past `limit` bytes
// (SIGXFSZ ignored, so a write past it fails with EFBIG). The child's exit
// code is 0 when `body` threw Failure, 1 when it returned, 2 otherwise.
int RunWithFileSizeLimit(rlim_t limit, const std::function<void()>& body) {
  // The limit is set in a child because a lowered hard limit cannot in general be raised again,
  // and it would hold for every later test in this process.
  pid_t pid = fork();
  if (pid == 0) {
    // By default SIGXFSZ ends the process, and the write would never return an error to recover
    // from.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    // Code 3 tells a limit that could not be set from the outcomes of `body`.
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
    try {
      body();
    } catch (const Failure&) {
      _exit(0);
    } catch (...) {
      _exit(2);
    }
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 stands for a child ended by a signal, which no caller takes for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AppendFileRestore, FailedWriteRestoresTheFile) {
  struct Case {
    const char* what;
    std::string old_bytes;
    std::vector<size_t> writes;
    rlim_t limit;
  };
  constexpr rlim_t kLarge = 100 * 1024;
  const std::string plain(100, 'p');
  const std::string marked =
      std::string(50, 'p') + kCtrlZ + "old tail after mark";
  const std::string sauce = plain + kCtrlZ + SauceRecordBytes(100, 0);
  // The limits pick the write that fails. Two writes of 60 KiB exceed the buffer together, so the
  // second Write flushes the first one, which fits under 100 KiB, and the rest fails in Finish.
  // The direct write of 100 KiB starts at byte 50 and so passes the limit by 50 bytes. In the last
  // case the text ends at 100 + 1000 = 1100, within 1200, but the 129 bytes of trailer after it do
  // not fit.
  const Case cases[] = {
      {"no Ctrl-Z, first write fails", plain, {1000}, 200},
      {"no Ctrl-Z, later write fails", plain, {60 * 1024, 60 * 1024}, kLarge},
      {"Ctrl-Z, first write fails over the old tail", marked, {1000}, 200},
      {"Ctrl-Z, large direct write fails", marked, {100 * 1024}, kLarge},
      {"Ctrl-Z, later write fails", marked, {60 * 1024, 60 * 1024}, kLarge},
      {"SAUCE, the text fails", sauce, {1000}, 200},
      {"SAUCE, the trailer after the text fails", sauce, {1000}, 1200},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    dir.WriteFile("F", c.old_bytes);
    int result = RunWithFileSizeLimit(c.limit, [&] {
      AppendFile file = AppendFile::Open(dir.Path("F"), kPatient);
      // A single write of 1000 bytes is only buffered here; its failure comes out of Finish.
      for (size_t size : c.writes) file.Write(std::string(size, 'N'));
      file.Finish();
    });
    // 0 means that Failure reached the caller: restoring the file must not hide the error.
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(dir.ReadFile("F"), c.old_bytes) << c.what;
  }
}

}  // namespace
}  // namespace dos
