#include "common/drop_file.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "tests/support/scoped_temp_dir.h"

namespace bbs {
namespace {

using namespace std::string_literals;
using testing_support::ScopedTempDir;

DropRecord Named(std::string_view name) {
  DropRecord record;
  record.SetUserName(name);
  return record;
}

// The bytes of `count` records named "USER 1".."USER n".
std::string NumberedRecords(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    bytes += Named("USER " + std::to_string(i)).bytes();
  }
  return bytes;
}

TEST(DropFileOpen, MissingFileIsCreatedEmptyWithEitherAccess) {
  for (DropAccess access :
       {DropAccess::kReadCreate, DropAccess::kReadWriteCreate}) {
    ScopedTempDir dir;
    DropFile file = DropFile::Open(dir.Path("DROP.DAT"), access);
    EXPECT_TRUE(dir.Exists("DROP.DAT"));
    EXPECT_EQ(file.RecordCount(), 0);
    EXPECT_EQ(file.Find("JOHN SMITH", 0), 1);
    EXPECT_EQ(file.Read(1), DropRecord());  // record 1 of an empty file
  }
}

TEST(DropFileOpen, DirectoryOrMissingDirectoryFails) {
  ScopedTempDir dir;
  dir.MakeDir("DROP.DAT");
  for (DropAccess access :
       {DropAccess::kReadCreate, DropAccess::kReadWriteCreate}) {
    EXPECT_THROW(DropFile::Open(dir.Path("DROP.DAT"), access), dos::Failure);
    EXPECT_THROW(DropFile::Open(dir.Path("NOWHERE/DROP.DAT"), access),
                 dos::Failure);
  }
  EXPECT_FALSE(dir.Exists("NOWHERE"));
}

TEST(DropFileCount, IncompleteLastRecordIsNotCounted) {
  ScopedTempDir dir;
  dir.WriteFile("59.DAT", std::string(59, 'x'));
  dir.WriteFile("121.DAT", NumberedRecords(2) + "z");
  EXPECT_EQ(
      DropFile::Open(dir.Path("59.DAT"), DropAccess::kReadCreate).RecordCount(),
      0);
  DropFile file =
      DropFile::Open(dir.Path("121.DAT"), DropAccess::kReadWriteCreate);
  EXPECT_EQ(file.RecordCount(), 2);

  // Added as record 3: written at byte 120, over the stray byte.
  file.Write(3, Named("NEW"));
  file.Close();
  std::string bytes = dir.ReadFile("121.DAT");
  EXPECT_EQ(bytes.size(), 180u);
  EXPECT_EQ(bytes.substr(0, 120), NumberedRecords(2));
  EXPECT_EQ(bytes.substr(120), Named("NEW").bytes());
}

TEST(DropFileRead, RecordPartlyPastTheEndIsZeroFilled) {
  ScopedTempDir dir;
  std::string bytes = NumberedRecords(1) + "PARTIAL";
  dir.WriteFile("DROP.DAT", bytes);
  DropFile file = DropFile::Open(dir.Path("DROP.DAT"), DropAccess::kReadCreate);
  EXPECT_EQ(file.Read(1), Named("USER 1"));
  EXPECT_EQ(file.Read(2).bytes(), "PARTIAL" + std::string(53, '\0'));
  EXPECT_EQ(file.Read(3), DropRecord());

  // Read in one block: the same records.
  std::vector<DropRecord> block(3, Named("OLD"));
  file.ReadRecords(1, block);
  EXPECT_EQ(block, (std::vector<DropRecord>{file.Read(1), file.Read(2),
                                            DropRecord()}));
  file.ReadRecords(2, std::span(block).first(1));
  EXPECT_EQ(block[0], file.Read(2));
}

TEST(DropFileRead, NumberBelowOneFails) {
  ScopedTempDir dir;
  DropFile file =
      DropFile::Open(dir.Path("DROP.DAT"), DropAccess::kReadWriteCreate);
  for (int64_t number : {int64_t{0}, int64_t{-1}}) {
    EXPECT_THROW(file.Read(number), dos::Failure);
    std::vector<DropRecord> block(1);
    EXPECT_THROW(file.ReadRecords(number, block), dos::Failure);
    EXPECT_THROW(file.Write(number, Named("X")), dos::Failure);
  }
  EXPECT_EQ(file.RecordCount(), 0);
}

TEST(DropFileRecord, LayoutAndLittleEndianIntegers) {
  DropRecord record;
  record.SetUserName("JOHN SMITH");
  record.SetDropDate("03-15-1995");
  record.SetDropTime(" 9:41:05 am");
  record.SetDropNode(2);
  record.SetDropCount(0x1234);
  record.SetCallWaiting(-1);
  record.SetLockedOut(-32768);
  std::string expected = "JOHN SMITH" + std::string(20, ' ') + "03-15-1995" +
                         " 9:41:05 am " + "\x02\x00\x34\x12\xff\xff\x00\x80"s;
  EXPECT_EQ(record.bytes(), expected);

  DropRecord back = DropRecord::FromBytes(expected);
  EXPECT_EQ(back.DropNode(), 2);
  EXPECT_EQ(back.DropCount(), 0x1234);
  EXPECT_EQ(back.CallWaiting(), -1);
  EXPECT_EQ(back.LockedOut(), -32768);
  EXPECT_EQ(back.DropTime(), " 9:41:05 am ");
}

TEST(DropFileRecord, TextIsCutToTheFieldWidth) {
  std::string name31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  DropRecord record = Named(name31);
  EXPECT_EQ(record.UserName(), name31.substr(0, 30));
  record.SetDropDate("00/00/00");
  EXPECT_EQ(record.DropDate(), "00/00/00  ");
  record.SetDropTime("00:00:00 am and more");
  EXPECT_EQ(record.DropTime(), "00:00:00 am ");
  EXPECT_EQ(record.DropNode(), 0);  // the text fields stay in their place

  ScopedTempDir dir;
  DropFile file =
      DropFile::Open(dir.Path("DROP.DAT"), DropAccess::kReadWriteCreate);
  file.Write(1, record);
  EXPECT_EQ(file.Find(name31, 1), 2);  // the full name no longer matches
  EXPECT_EQ(file.Find(name31.substr(0, 30), 1), 1);
}

TEST(DropFileFind, IgnoresCaseAndTrimsTheStoredNameOnly) {
  ScopedTempDir dir;
  std::string bytes(Named("  JOHN SMITH").bytes());
  bytes += Named("Mary Jones").bytes();
  bytes += Named("john smith").bytes();  // a second record of the same name
  dir.WriteFile("DROP.DAT", bytes);
  DropFile file = DropFile::Open(dir.Path("DROP.DAT"), DropAccess::kReadCreate);
  int64_t count = file.RecordCount();
  ASSERT_EQ(count, 3);
  struct Case {
    const char* key;
    int64_t number;
  };
  const Case cases[] = {
      {"john smith", 1},
      {"JOHN SMITH", 1},
      {"MARY JONES", 2},
      {" JOHN SMITH", 4},
      {"JOHN SMITH ", 4},
      {"JOHN", 4},
      {"", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file.Find(c.key, count), c.number) << "\"" << c.key << "\"";
  }
  // Only the records up to the count taken are searched.
  EXPECT_EQ(file.Find("MARY JONES", 1), 2);
}

TEST(DropFileFind, ZeroBytesAreNotTrimmed) {
  ScopedTempDir dir;
  dir.WriteFile("DROP.DAT",
                std::string(60, '\0') + std::string(Named("").bytes()));
  DropFile file = DropFile::Open(dir.Path("DROP.DAT"), DropAccess::kReadCreate);
  // Zero bytes are not spaces: record 1's name is 30 zero bytes.
  EXPECT_EQ(file.Find("", 2), 2);
}

TEST(DropFileFind, SearchesPastTheFirstBlockOfRecords) {
  constexpr int kCount = 4096 * 2 + 10;
  ScopedTempDir dir;
  dir.WriteFile("DROP.DAT", NumberedRecords(kCount));
  DropFile file = DropFile::Open(dir.Path("DROP.DAT"), DropAccess::kReadCreate);
  ASSERT_EQ(file.RecordCount(), kCount);
  for (int number : {1, 4096, 4097, 8192, 8193, kCount}) {
    EXPECT_EQ(file.Find("user " + std::to_string(number), kCount), number);
  }
  EXPECT_EQ(file.Find("USER 0", kCount), kCount + 1);
}

TEST(DropFileWrite, WritesWholeRecordsInPlace) {
  ScopedTempDir dir;
  dir.WriteFile("DROP.DAT", NumberedRecords(3));
  DropFile file =
      DropFile::Open(dir.Path("DROP.DAT"), DropAccess::kReadWriteCreate);
  DropRecord record = file.Read(2);
  record.SetDropCount(static_cast<int16_t>(record.DropCount() + 1));
  file.Write(2, record);
  EXPECT_EQ(file.RecordCount(), 3);
  EXPECT_EQ(file.Read(2).DropCount(), 1);
  EXPECT_EQ(file.Read(3), Named("USER 3"));
}

}  // namespace
}  // namespace bbs
