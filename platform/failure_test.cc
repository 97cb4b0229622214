// The one line a failure's detail makes on standard error.
#include "platform/failure.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/scoped_temp_dir.h"

namespace dos {
namespace {

// Each case sets only some parts of a FailureDetail; the others keep their defaults, the empty
// string or 0, which Describe takes as unknown. The whole line is compared, so a separator left
// behind by a missing part fails as surely as a wrong word. The initializers must follow the order
// in which FailureDetail declares its fields.
TEST(FailureDescribe, LeavesOutWhatIsNotKnown) {
  struct Case {
    FailureDetail detail;
    std::string line;
  };
  // The errno cases expect the C library's English message. In the last case both paths hold the
  // same raw bytes, so the host path is left out although the DOS path is printed converted: the
  // spellings are compared before the conversion. A hex escape takes in every hex digit after it,
  // so a byte followed by a letter from A to F would need its literal split.
  const Case cases[] = {
      {{.dos_path = "C:\\BBS\\DISPLAY\\3.ANS",
        .host_path = "/srv/bbs/BBS/display/3.ANS",
        .operation = "open",
        .error = ENOENT},
       "C:\\BBS\\DISPLAY\\3.ANS (/srv/bbs/BBS/display/3.ANS): open: No such "
       "file or directory"},
      {{.host_path = "/srv/x", .operation = "write", .error = ENOSPC},
       "/srv/x: write: No space left on device"},
      {{.dos_path = "nope.cfg",
        .host_path = "nope.cfg",
        .operation = "open",
        .error = EISDIR},
       "nope.cfg: open: Is a directory"},
      {{.dos_path = "C:\\BBS\\NODE1\\TRIBBS.SYS",
        .line = 11,
        .value = "40000",
        .reason = "does not fit 16 bits"},
       "C:\\BBS\\NODE1\\TRIBBS.SYS line 11: 40000: does not fit 16 bits"},
      {{.dos_path = "C:\\BBS\\DROP.DAT",
        .reason = "holds 32767 records; the limit is 32766"},
       "C:\\BBS\\DROP.DAT: holds 32767 records; the limit is 32766"},
      {{.reason = "the keyboard has no more input"},
       "the keyboard has no more input"},
      {{.dos_path = "C:\\X.CFG",
        .host_path = "/X.CFG",
        .operation = "open",
        .error = ENOENT,
        .missing_directory = "/srv/BBS",
        .unset_variable = "DOS_DRIVE_C"},
       "C:\\X.CFG (/X.CFG): open: No such file or directory (missing "
       "directory /srv/BBS) (DOS_DRIVE_C is not set)"},
      {{.dos_path = "C:\\BBS\\NODE1\\DISPLAY\\3.ANS",
        .host_path = "/srv/BBS/NODE1/DISPLAY/3.ANS",
        .operation = "open",
        .error = ENOENT,
        .dangling_link = "/srv/BBS/NODE1/DISPLAY",
        .dangling_target = "../DISPLAY"},
       "C:\\BBS\\NODE1\\DISPLAY\\3.ANS (/srv/BBS/NODE1/DISPLAY/3.ANS): open: "
       "No such file or directory (dangling symbolic link "
       "/srv/BBS/NODE1/DISPLAY to ../DISPLAY)"},
      {{.host_path = "/srv/BBS/DROP.DAT",
        .operation = "open",
        .error = ENOENT,
        .dangling_link = "/srv/BBS/DROP.DAT",
        .dangling_target = "/mnt/gone/DROP.DAT"},
       "/srv/BBS/DROP.DAT: open: No such file or directory (dangling symbolic "
       "link to /mnt/gone/DROP.DAT)"},
      // The DOS path's bytes from 0x80 and its control bytes as the console
      // shows them; the host path as it is.
      {{.dos_path = "C:\\BBS\\\x99STER\x01.DAT",
        .host_path = "/srv/BBS/\x99STER\x01.DAT",
        .operation = "open",
        .error = EACCES},
       "C:\\BBS\\\u00D6STER\u263A.DAT (/srv/BBS/\x99STER\x01.DAT): open: "
       "Permission denied"},
      {{.dos_path = "\xE9T\xE9.CFG",
        .host_path = "\xE9T\xE9.CFG",
        .operation = "open",
        .error = ENOENT},
       "\u0398T\u0398.CFG: open: No such file or directory"},
  };
  for (const Case& c : cases) {
    // The Failure is built and never thrown, as Describe needs nothing but the detail. EXPECT_EQ
    // lets the remaining cases run after a mismatch.
    EXPECT_EQ(Failure(c.detail).Describe(), c.line);
  }
}

// No file is opened here: the test sets errno itself and checks what ThrowErrno adds by looking at
// the directories that really exist, of which BBS is the only one made.
TEST(FailureThrowErrno, AnOpenNamesTheFirstMissingDirectory) {
  testing_support::ScopedTempDir dir;
  dir.MakeDir("BBS");
  struct Case {
    std::string path;
    std::string operation;
    std::string missing;
  };
  // In the first case BBS exists while DISPLAY and NODE below it do not, so the answer is DISPLAY,
  // the one nearest the root, and not the file's own parent NODE.
  const Case cases[] = {
      {dir.Path("BBS/DISPLAY/NODE/3.ANS"), "open", dir.Path("BBS/DISPLAY")},
      {dir.Path("BBS/3.ANS"), "open", ""},          // the file alone is missing
      {dir.Path("BBS/DISPLAY/3.ANS"), "read", ""},  // only an open asks
  };
  for (const Case& c : cases) {
    // ThrowErrno reads the current errno, so it is set afresh in each round, right before the
    // call; the library calls of the round before may have changed it.
    errno = ENOENT;
    try {
      ThrowErrno(c.operation, c.path);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.detail().missing_directory, c.missing) << c.path;
      // The lookup of parent directories makes system calls of its own, so this also shows that
      // the errno of the failed operation outlives it. The system category's code compares equal
      // to the portable condition.
      EXPECT_EQ(failure.code(), std::errc::no_such_file_or_directory);
      EXPECT_EQ(failure.detail().host_path, c.path);
    }
  }
}

// Opening through a dangling link gives the same ENOENT as a file that is not there, so only the
// extra look along the path can tell the two apart.
TEST(FailureThrowErrno, AnOpenNamesTheFirstDanglingSymbolicLink) {
  testing_support::ScopedTempDir dir;
  dir.MakeDir("BBS/NODE1");
  dir.MakeDir("BBS/MWORK");
  // A relative target counts from the directory that holds the link, so this one means
  // BBS/DISPLAY, which is never made.
  std::filesystem::create_directory_symlink("../DISPLAY",
                                            dir.Path("BBS/NODE1/DISPLAY"));
  // Here the link is the file itself and its target is absolute. The case relies on the machine
  // having no such path.
  std::filesystem::create_symlink("/nonexistent/CALLERS.LOG",
                                  dir.Path("BBS/MWORK/CALLERS.LOG"));
  // This target resolves to BBS/MWORK, made above, so the link is sound and must not be blamed.
  std::filesystem::create_directory_symlink("MWORK", dir.Path("BBS/WORK"));
  struct Case {
    std::string path;
    std::string link;  // empty: no dangling link
    std::string target;
    // At most one of link and missing is set in a case: a failure names one cause, the missing
    // directory or the dangling link.
    std::string missing;
  };
  const Case cases[] = {
      {dir.Path("BBS/NODE1/DISPLAY/3.ANS"), dir.Path("BBS/NODE1/DISPLAY"),
       "../DISPLAY", ""},
      // Below the dangling link, nothing is there either: the link is named.
      {dir.Path("BBS/NODE1/DISPLAY/X/3.ANS"), dir.Path("BBS/NODE1/DISPLAY"),
       "../DISPLAY", ""},
      {dir.Path("BBS/MWORK/CALLERS.LOG"), dir.Path("BBS/MWORK/CALLERS.LOG"),
       "/nonexistent/CALLERS.LOG", ""},
      // A link that leads somewhere is no cause.
      {dir.Path("BBS/WORK/USERS.DAT"), "", "", ""},
      // A missing directory nearer the root is the cause.
      {dir.Path("BBS/NODE2/DISPLAY/3.ANS"), "", "", dir.Path("BBS/NODE2")},
  };
  for (const Case& c : cases) {
    errno = ENOENT;
    try {
      ThrowErrno("open", c.path);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.detail().dangling_link, c.link) << c.path;
      EXPECT_EQ(failure.detail().dangling_target, c.target) << c.path;
      // A directory that is missing only because a link dangles must not be reported as missing
      // too, which is why the link cases expect an empty string here.
      EXPECT_EQ(failure.detail().missing_directory, c.missing) << c.path;
    }
  }
}

}  // namespace
}  // namespace dos
