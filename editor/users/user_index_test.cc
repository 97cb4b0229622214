#include "editor/users/user_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/random_bbs.h"
#include "tests/support/scoped_temp_dir.h"

namespace kestrum {
namespace {

using testing_support::BbsUser;
using testing_support::BbsUserBytes;
using testing_support::BbsUsersFile;
using testing_support::ScopedTempDir;

// What another program of the BBS writes: all 256 bytes of record `number`
// of the file at `path`, with one pwrite.
void WriteRecord(const std::string& path, int16_t number,
                 const BbsUserRecord& record) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, record.bytes().data(), kBbsUserRecordSize,
                   static_cast<off_t>(number - 1) * kBbsUserRecordSize),
            kBbsUserRecordSize);
  close(fd);
}

void ExpectSameLookup(const BbsUserLookup& got, const BbsUserLookup& want) {
  EXPECT_EQ(got.UserFound(), want.UserFound());
  EXPECT_EQ(got.RecordNumber(), want.RecordNumber());
  EXPECT_EQ(got.Record(), want.Record());
}

// The index against FindBbsUser's full scan, on random files of every size
// up to the largest (names in other case or spacing, duplicates, fields with
// no zero byte, garbage, partial records), with lockouts written between
// look-ups, as the sweep writes them.
TEST(UserIndexTest, LeavesWhatTheFullScanLeavesOnRandomFiles) {
  std::mt19937 random(1995);
  for (int count : {0, 1, 2, 7, 511, 512, 513, 1500, 32766}) {
    SCOPED_TRACE("records: " + std::to_string(count));
    ScopedTempDir dir;
    dir.WriteFile("USERS.DAT", testing_support::RandomUserFile(random, count));
    BbsUserFile users = BbsUserFile::OpenReadWriteCreate(dir.Path("USERS.DAT"));
    ASSERT_EQ(users.RecordCount(), count);
    UserIndex index = UserIndex::Build(users);
    EXPECT_LE(index.NameCount(), static_cast<size_t>(count));

    BbsUserLookup by_index;
    BbsUserLookup by_scan;
    for (int i = 0; i < 300; ++i) {
      std::string name;
      switch (random() % 4) {
        case 0:  // the name field of a record, as the file holds it
          if (count > 0) {
            name = users
                       .ReadBbsUserRecord(
                           static_cast<int16_t>(1 + random() % count))
                       .BbsName();
          }
          break;
        case 1:  // too long to be a name, or with a zero byte in it
          name = random() % 2 ? std::string(32, 'A') : std::string("Ann\0", 4);
          break;
        default:
          name = testing_support::RandomPoolName(random, 34);
      }
      SCOPED_TRACE("name \"" + name + "\"");
      index.Find(users, name, by_index);
      users.FindBbsUser(name, by_scan);
      ExpectSameLookup(by_index, by_scan);
      if (HasFailure()) return;
      if (by_index.UserFound() && random() % 2) {
        users.ChangeBbsLockedOut({.number = by_index.RecordNumber(),
                                  .name = name,
                                  .patience = {},
                                  .decide =
                                      [](int16_t, const BbsUserRecord&) {
                                        return std::optional<int16_t>(1);
                                      },
                                  .intent = {}});
      }
    }
  }
}

class UserIndexChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("USERS.DAT", BbsUsersFile({{.name = "Ann", .seed = 1},
                                              {.name = "Ben", .seed = 2},
                                              {.name = "  ann  ", .seed = 3},
                                              {.name = "Cy", .seed = 4}}));
    users_.emplace(BbsUserFile::OpenReadWriteCreate(dir_.Path("USERS.DAT")));
    index_ = UserIndex::Build(*users_);
  }

  // What another program of the BBS writes at record `number`.
  void Rename(int16_t number, const std::string& name) {
    WriteRecord(dir_.Path("USERS.DAT"), number,
                BbsUserRecord::FromBytes(
                    BbsUserBytes({.name = name, .seed = 10 + number})));
  }

  ScopedTempDir dir_;
  std::optional<BbsUserFile> users_;
  UserIndex index_;
};

TEST_F(UserIndexChangesTest, HoldsTheFirstRecordOfEachName) {
  EXPECT_EQ(index_.NameCount(), 3u);
  EXPECT_EQ(index_.RecordNumberOf(" ANN"), 1);
  EXPECT_EQ(index_.RecordNumberOf("ben"), 2);
  EXPECT_EQ(index_.RecordNumberOf("cy"), 4);
  EXPECT_EQ(index_.RecordNumberOf("Dee"), 0);
}

// When the BBS has rewritten the record that the index names, the look-up
// scans the file for the name and the index keeps what the scan found.
TEST_F(UserIndexChangesTest, FallsBackToTheFullScanWhenTheRecordChanged) {
  Rename(1, "Zed");
  BbsUserLookup lookup;
  EXPECT_FALSE(index_.Find(*users_, "ann", lookup));  // found by the scan
  EXPECT_TRUE(lookup.UserFound());
  EXPECT_EQ(lookup.RecordNumber(), 3);
  EXPECT_EQ(lookup.Name(), "  ann  ");
  EXPECT_EQ(index_.RecordNumberOf("ann"), 3);
  EXPECT_TRUE(index_.Find(*users_, "ann", lookup));  // through the index now

  Rename(2, "Zed");
  EXPECT_FALSE(index_.Find(*users_, "Ben", lookup));
  EXPECT_FALSE(lookup.UserFound());
  EXPECT_EQ(lookup.RecordNumber(), 5);
  EXPECT_EQ(lookup.Name(), "Cy");  // the last record's texts after a miss
  EXPECT_EQ(index_.RecordNumberOf("Ben"), 0);
  Rename(2, "Ben");  // names written later are not seen
  index_.Find(*users_, "Ben", lookup);
  EXPECT_FALSE(lookup.UserFound());

  // The file cut short: the record of Cy reads as zero bytes.
  ASSERT_EQ(truncate(dir_.Path("USERS.DAT").c_str(), 3 * 256), 0);
  index_.Find(*users_, "Cy", lookup);
  EXPECT_FALSE(lookup.UserFound());
  EXPECT_EQ(lookup.RecordNumber(), 5);
  EXPECT_EQ(lookup.Record(), BbsUserRecord());
}

TEST_F(UserIndexChangesTest, ReadsTheRecordAfreshForEachLookUp) {
  BbsUserRecord locked =
      BbsUserRecord::FromBytes(BbsUserBytes({.name = "Cy", .seed = 4}));
  locked.SetBbsLockedOut(1);
  WriteRecord(dir_.Path("USERS.DAT"), 4, locked);
  BbsUserLookup lookup;
  EXPECT_TRUE(index_.Find(*users_, "CY", lookup));
  EXPECT_EQ(lookup.RecordNumber(), 4);
  EXPECT_EQ(lookup.Record(), locked);
}

TEST_F(UserIndexChangesTest, RemembersTheRecordsTheRunLockedOut) {
  index_.NoteLockedOut(3);
  index_.NoteLockedOut(0);  // outside the file: nothing to note
  index_.NoteLockedOut(5);
  for (int16_t number = -1; number <= 6; ++number) {
    EXPECT_EQ(index_.LockedOutByRun(number), number == 3) << number;
  }
  EXPECT_FALSE(UserIndex().LockedOutByRun(1));
}

// The read system calls this process has made so far.
long ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = -1;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

// Building reads the file in blocks; a look-up through the index reads one
// record; FindBbsUser, the browser's look-up, reads blocks too: none of them
// costs a system call for each record of the file.
TEST(UserIndexTest, ReadsTheUserFileInBlocks) {
  if (ReadCalls() < 0) GTEST_SKIP() << "no read counts in /proc/self/io";
  std::vector<BbsUser> many(20000);
  for (size_t i = 0; i < many.size(); ++i) {
    many[i].name = "User " + std::to_string(i + 1);
  }
  ScopedTempDir dir;
  dir.WriteFile("USERS.DAT", BbsUsersFile(many));
  BbsUserFile users = BbsUserFile::OpenReadWriteCreate(dir.Path("USERS.DAT"));
  // The count of reads that one measure itself adds.
  const long start = ReadCalls();
  const long measure = ReadCalls() - start;
  auto reads_of = [&](auto&& work) {
    const long before = ReadCalls();
    work();
    return ReadCalls() - before - measure;
  };
  const long blocks = (20000 + 511) / 512;

  std::optional<UserIndex> index;
  EXPECT_LE(reads_of([&] { index = UserIndex::Build(users); }), blocks);
  BbsUserLookup lookup;
  EXPECT_EQ(reads_of([&] { index->Find(users, "user 20000", lookup); }), 1);
  EXPECT_EQ(lookup.RecordNumber(), 20000);
  EXPECT_EQ(reads_of([&] { index->Find(users, "nobody", lookup); }), 1);
  EXPECT_LE(reads_of([&] { users.FindBbsUser("user 19999", lookup); }), blocks);
  EXPECT_EQ(lookup.RecordNumber(), 19999);
  EXPECT_LE(reads_of([&] { users.FindBbsUser("nobody", lookup); }), blocks);
}

}  // namespace
}  // namespace kestrum
