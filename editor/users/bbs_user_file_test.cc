/*
 * Checks how BbsUserFile finds users by name, reads records and changes the locked-out flag, on
 * 256-byte records written to a temporary directory. The look-up tests compare a BbsUserLookup
 * with the record expected, or with the last record after a miss. The flag tests go through
 * ChangeBbsLockedOut and then compare the file's bytes, so a stray write fails them. Record
 * numbers start at 1, so record n begins at byte (n - 1) * 256, and the count taken at the opening
 * sets the number that a miss reports.
 */
#include "editor/users/bbs_user_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/base/text.h"
#include "platform/failure.h"
#include "tests/support/bbs_files.h"
#include "tests/support/lock_holder.h"
#include "tests/support/scoped_temp_dir.h"

namespace kestrum {
namespace {

using namespace std::string_literals;
using testing_support::BbsUser;
using testing_support::BbsUserBytes;
using testing_support::BbsUsersFile;
using testing_support::LockHolder;
using testing_support::ScopedTempDir;

// Sets the flag of record `number`, which holds `name`, to `value`.
FlagChange SetFlag(BbsUserFile& users, int16_t number, std::string_view name,
                   int16_t value) {
  // The decision ignores the fresh record and returns a value every time. The name still matters:
  // the change goes to the record that holds it, not blindly to `number`.
  return users.ChangeBbsLockedOut({.number = number,
                                   .name = name,
                                   .patience = {},
                                   .decide =
                                       [value](int16_t, const BbsUserRecord&) {
                                         return std::optional<int16_t>(value);
                                       },
                                   .intent = {}});
}

// A name field that holds a name, a zero byte and then other bytes.
std::string WithGarbageAfterName(std::string bytes, const std::string& name) {
  // For "Carol" the field is 5 name bytes, the zero and 11 bytes of garbage, 17 in all; the resize
  // adds 14 '#' so that no second zero byte follows within the 31.
  std::string field = name + '\0' + "XYZ-GARBAGE";
  field.resize(31, '#');
  return bytes.replace(0, 31, field);
}

// Gives each test a fresh file of seven full records and a 19-byte tail. The names cover what a
// match must get right: a duplicate in other case, outer spaces, a field with no room for a zero
// byte, and bytes left after one.
class BbsUserLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string carol = WithGarbageAfterName(
        BbsUserBytes({.name = "", .alias = "CAROL'S", .seed = 7}), "Carol");
    // The list holds records 1 to 5, Carol is 6 and Zed Last is 7, the record whose texts a miss
    // leaves in the look-up.
    dir_.WriteFile("USERS.DAT",
                   BbsUsersFile({
                       {.name = "Alice Smith", .alias = "ALLY", .seed = 1},
                       {.name = "JOHN DOE",
                        .password = "SECRET",
                        .city_state = "Oslo, NO",
                        .phone = "555-1234",
                        .alias = "JD",
                        .seed = 2},
                       {.name = "  Bob Spaced  ", .seed = 3},
                       {.name = "John Doe", .alias = "SECOND", .seed = 4},
                       {.name = std::string(31, 'W'),
                        .password = std::string(16, 'P'),
                        .seed = 5},
                   }) + carol +  // record 6
                       BbsUserBytes({.name = "Zed Last",
                                     .password = "ZPW",
                                     .city_state = "Bergen",
                                     .phone = "555-9999",
                                     .alias = "ZL",
                                     .seed = 6}) +
                       "PARTIAL RECORD NAME");
    // Opened only after the file is written, because the count is taken here: 7 * 256 + 19 bytes
    // give 7 records.
    users_.emplace(BbsUserFile::OpenReadWriteCreate(dir_.Path("USERS.DAT")));
  }

  // Declared before users_, so it is destroyed after it, while the user file is already closed.
  ScopedTempDir dir_;
  std::optional<BbsUserFile> users_;
};

TEST_F(BbsUserLookupTest, FindsTrimmedUpperCasedNamesInFileOrder) {
  struct Case {
    std::string key;
    bool found;
    int record_number;
    std::string name;  // the record's own name text afterwards
    std::string alias;
  };
  // A miss gives number 8, one more than the 7 records. The two Carol misses show that bytes after
  // the zero take no part in a match; the s suffix keeps the zero inside the first of these keys.
  const Case cases[] = {
      {"  john doe ", true, 2, "JOHN DOE", "JD"},  // first of two wins
      {"JOHN DOE", true, 2, "JOHN DOE", "JD"},
      {"bob spaced", true, 3, "  Bob Spaced  ", ""},
      {"alice smith", true, 1, "Alice Smith", "ALLY"},
      {std::string(31, 'w'), true, 5, std::string(31, 'W'), ""},
      {"carol", true, 6, "Carol", "CAROL'S"},  // stops at the zero
      {"carol\0XYZ-GARBAGE"s, false, 8, "Zed Last", "ZL"},
      {"CarolXYZ-GARBAGE", false, 8, "Zed Last", "ZL"},
      {"nobody", false, 8, "Zed Last", "ZL"},  // last record's texts
      {"partial record name", false, 8, "Zed Last", "ZL"},
      {"john\tdoe", false, 8, "Zed Last", "ZL"},  // tabs are not spaces
  };
  // One look-up object serves all the cases, so a miss that kept the texts of an earlier hit, such
  // as Carol's, would fail.
  BbsUserLookup lookup;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    users_->FindBbsUser(c.key, lookup);
    EXPECT_EQ(lookup.UserFound(), c.found);
    EXPECT_EQ(lookup.RecordNumber(), c.record_number);
    EXPECT_EQ(lookup.Name(), c.name);
    EXPECT_EQ(lookup.Alias(), c.alias);
  }
  EXPECT_EQ(users_->RecordCount(), 7);
}

TEST_F(BbsUserLookupTest, TextsComeFromTheMatchingRecord) {
  BbsUserLookup lookup;
  users_->FindBbsUser("nobody", lookup);
  EXPECT_EQ(lookup.Password(), "ZPW");
  EXPECT_EQ(lookup.CityState(), "Bergen");
  EXPECT_EQ(lookup.Phone(), "555-9999");

  users_->FindBbsUser("john doe", lookup);
  EXPECT_EQ(lookup.Password(), "SECRET");
  EXPECT_EQ(lookup.CityState(), "Oslo, NO");
  EXPECT_EQ(lookup.Phone(), "555-1234");
  EXPECT_EQ(lookup.Record().BbsSecurityLevel(), 10);
  EXPECT_EQ(lookup.Record().bytes(), BbsUserBytes({.name = "JOHN DOE",
                                                   .password = "SECRET",
                                                   .city_state = "Oslo, NO",
                                                   .phone = "555-1234",
                                                   .alias = "JD",
                                                   .seed = 2}));

  // A field without a zero byte is taken whole.
  users_->FindBbsUser(std::string(31, 'W'), lookup);
  // The password fills its 16 bytes, so a reader that relied on a closing zero would run past the
  // field.
  EXPECT_EQ(lookup.Password(), std::string(16, 'P'));
}

TEST_F(BbsUserLookupTest, EachLookUpReadsTheFileAfresh) {
  BbsUserLookup lookup;
  users_->FindBbsUser("zed last", lookup);
  ASSERT_TRUE(lookup.UserFound());

  // Another program renames record 7 and shortens the file to 3 records.
  {
    std::string users = dir_.ReadFile("USERS.DAT");
    // Record 7 starts at 6 * 256 = 1536; the replacement is as long as the old record, so nothing
    // else moves.
    users.replace(6 * 256, 256, BbsUserBytes({.name = "Zoe New", .seed = 6}));
    dir_.WriteFile("USERS.DAT", users);
  }
  users_->FindBbsUser("zed last", lookup);
  EXPECT_FALSE(lookup.UserFound());
  users_->FindBbsUser("zoe new", lookup);
  EXPECT_EQ(lookup.RecordNumber(), 7);

  ASSERT_EQ(truncate(dir_.Path("USERS.DAT").c_str(), 3 * 256), 0);
  users_->FindBbsUser("zoe new", lookup);
  EXPECT_FALSE(lookup.UserFound());
  EXPECT_EQ(lookup.RecordNumber(), 8);  // the count taken at the opening
  EXPECT_EQ(lookup.Record(), BbsUserRecord());  // records gone read as zeros
  users_->FindBbsUser("bob spaced", lookup);
  EXPECT_EQ(lookup.RecordNumber(), 3);
}

TEST(BbsUserFileTest, EmptyOrMissingFileFindsNothingAtRecordOne) {
  ScopedTempDir dir;
  dir.WriteFile("EMPTY.DAT", "");
  dir.WriteFile("SHORT.DAT", std::string(255, 'A'));
  for (const char* name : {"EMPTY.DAT", "SHORT.DAT", "MISSING.DAT"}) {
    SCOPED_TRACE(name);
    BbsUserFile users = BbsUserFile::OpenReadWriteCreate(dir.Path(name));
    EXPECT_EQ(users.RecordCount(), 0);
    BbsUserLookup lookup;
    // With no records the miss number is 0 + 1, and there is no last record to read, so the new
    // look-up keeps its default record.
    users.FindBbsUser("", lookup);
    EXPECT_FALSE(lookup.UserFound());
    EXPECT_EQ(lookup.RecordNumber(), 1);
    EXPECT_EQ(lookup.Record(), BbsUserRecord());
  }
  EXPECT_EQ(dir.ReadFile("MISSING.DAT"), "");  // created empty
  EXPECT_TRUE(dir.Exists("MISSING.DAT"));
}

TEST(BbsUserFileTest, MissAfterMatchInEmptyFileKeepsHeldRecord) {
  ScopedTempDir dir;
  dir.WriteFile("ONE.DAT", BbsUserBytes({.name = "Ann", .alias = "A1"}));
  BbsUserFile one = BbsUserFile::OpenReadWriteCreate(dir.Path("ONE.DAT"));
  BbsUserFile none = BbsUserFile::OpenReadWriteCreate(dir.Path("NONE.DAT"));
  BbsUserLookup lookup;
  one.FindBbsUser("ann", lookup);
  ASSERT_TRUE(lookup.UserFound());
  none.FindBbsUser("ann", lookup);
  EXPECT_FALSE(lookup.UserFound());
  // This 1 is the count of 0 plus one, not Ann's number left over, though the two are equal. Her
  // alias stays because an empty file has no last record to put in its place.
  EXPECT_EQ(lookup.RecordNumber(), 1);
  EXPECT_EQ(lookup.Alias(), "A1");
}

TEST(BbsUserFileTest, FindsAcrossReadBlocks) {
  ScopedTempDir dir;
  std::vector<BbsUser> many(5000);
  for (size_t i = 0; i < many.size(); ++i) {
    many[i].name = "USER " + std::to_string(i + 1);
    many[i].seed = static_cast<int>(i);
  }
  dir.WriteFile("USERS.DAT", BbsUsersFile(many));
  BbsUserFile users = BbsUserFile::OpenReadWriteCreate(dir.Path("USERS.DAT"));
  BbsUserLookup lookup;
  // The numbers lie on both sides of 256, 1024 and 4096, where an error of one at a block's edge
  // would skip or repeat a record.
  for (int n : {1, 255, 256, 257, 1024, 1025, 4096, 4097, 5000}) {
    users.FindBbsUser("user " + std::to_string(n), lookup);
    EXPECT_TRUE(lookup.UserFound()) << n;
    EXPECT_EQ(lookup.RecordNumber(), n);
    EXPECT_EQ(lookup.Record().bytes(), BbsUserBytes(many[n - 1]));
  }
  users.FindBbsUser("user 5001", lookup);
  EXPECT_EQ(lookup.RecordNumber(), 5001);
  EXPECT_EQ(lookup.Name(), "USER 5000");
}

// The look-up against the plain rule, on names made of few characters so
// that near misses are common: spaces at either end, other case, zero bytes,
// full-width fields, and a file cut short after its count was taken.
TEST(BbsUserFileTest, AgreesWithThePlainRuleOnRandomNames) {
  std::mt19937 random(1995);
  // The length 9 is needed because the literal holds zero bytes, at which the string would
  // otherwise end after 6 characters. Spaces and zeros stand twice, so each is drawn twice as
  // often as a single letter.
  const std::string alphabet = std::string("  aAbB\0\0z", 9);
  auto random_text = [&](size_t max_length) {
    std::string text(random() % (max_length + 1), ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  std::vector<std::string> names;
  std::string file;
  for (int i = 0; i < 600; ++i) {
    std::string record = BbsUserBytes({.seed = i});
    std::string field = random_text(31);
    // Padding with zeros gives the name an end inside the field; padding with spaces can leave a
    // field with no zero, whose name is all 31 bytes.
    field.resize(31, random() % 2 ? '\0' : ' ');
    record.replace(0, 31, field);
    names.push_back(field.substr(0, field.find('\0')));
    file += record;
  }
  ScopedTempDir dir;
  dir.WriteFile("USERS.DAT", file);
  BbsUserFile users = BbsUserFile::OpenReadWriteCreate(dir.Path("USERS.DAT"));
  auto plain = [](std::string_view text) {
    return base::UpperCase(base::TrimView(text));
  };
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {  // now shorter than counted
      // Takes one byte off the end of record 600, whose name lies in its first 31 bytes and
      // survives. The count was taken at the opening, so the same results are expected as in the
      // first round.
      ASSERT_EQ(truncate(dir.Path("USERS.DAT").c_str(), 600 * 256 - 1), 0);
    }
    for (int i = 0; i < 400; ++i) {
      // About two keys in three come from the file, so matches are frequent. The others run to 32
      // bytes, one more than a name field, and may hold zero bytes, which no name can match.
      std::string key =
          random() % 3 ? names[random() % names.size()] : random_text(32);
      if (random() % 2) key = " " + base::UpperCase(key) + "  ";
      int expected = 601;
      for (size_t n = 0; n < names.size(); ++n) {
        if (plain(names[n]) == plain(key)) {
          expected = static_cast<int>(n) + 1;
          break;
        }
      }
      BbsUserLookup lookup;
      users.FindBbsUser(key, lookup);
      ASSERT_EQ(lookup.RecordNumber(), expected) << "key \"" << key << "\"";
      EXPECT_EQ(lookup.UserFound(), expected <= 600);
      // A miss has expected 601, which min turns into 600, so index 599: the last record. A hit on
      // record 5 reads index 4.
      EXPECT_EQ(lookup.Name(), names[std::min(expected, 600) - 1]);
    }
  }
}

TEST(BbsUserFileTest, WriteChangesOnlyTheLockedOutFlag) {
  ScopedTempDir dir;
  const std::string before =
      BbsUsersFile({{.name = "Ann", .seed = 1}, {.name = "Ben", .seed = 2}}) +
      "tail";
  dir.WriteFile("USERS.DAT", before);
  BbsUserFile users = BbsUserFile::OpenReadWriteCreate(dir.Path("USERS.DAT"));
  BbsUserLookup lookup;
  users.FindBbsUser("ben", lookup);
  SetFlag(users, lookup.RecordNumber(), "Ben", 1);

  std::string expected = before;
  // The flag is a 16-bit value at bytes 147 and 148 of a record, low byte first; record 2 starts
  // at byte 256.
  expected[256 + 147] = 1;
  expected[256 + 148] = 0;
  EXPECT_EQ(dir.ReadFile("USERS.DAT"), expected);

  // Only the two bytes are written: what another program wrote meanwhile to
  // the rest of the record stays.
  std::string changed = dir.ReadFile("USERS.DAT");
  changed.replace(256 + 160, 4, "BBS!");
  dir.WriteFile("USERS.DAT", changed);
  // -2 is 0xFFFE, stored as 0xFE and then 0xFF, so this change shows the high byte being written
  // too.
  SetFlag(users, 2, "Ben", -2);
  expected = changed;
  expected[256 + 147] = static_cast<char>(0xFE);
  expected[256 + 148] = static_cast<char>(0xFF);
  EXPECT_EQ(dir.ReadFile("USERS.DAT"), expected);
  EXPECT_EQ(users.ReadBbsUserRecord(2).BbsLockedOut(), -2);
  SetFlag(users, 2, "Ben", 1);
  expected[256 + 147] = 1;
  expected[256 + 148] = 0;
  EXPECT_EQ(users.ReadBbsUserRecord(2).BbsLockedOut(), 1);
  EXPECT_EQ(users.ReadBbsUserRecord(1).bytes(), before.substr(0, 256));
  // Record 3 lies past the count of 2 but can still be read: 4 bytes come from the tail and the
  // 252 missing ones are zero.
  EXPECT_EQ(users.ReadBbsUserRecord(3).bytes(),
            std::string("tail") + std::string(252, '\0'));

  BbsUserRecord negative;
  negative.SetBbsLockedOut(-2);
  EXPECT_EQ(negative.BbsLockedOut(), -2);
  // Record numbers start at 1. For 0 the change reports not found, though Ben is in the file,
  // while the plain read throws.
  EXPECT_EQ(SetFlag(users, 0, "Ben", 1).outcome, FlagOutcome::kNotFound);
  EXPECT_THROW(users.ReadBbsUserRecord(0), dos::Failure);
  EXPECT_EQ(dir.ReadFile("USERS.DAT"), expected);
}

// The one change of the flag: under the record's lock, after a fresh read
// that still finds the name (or finds it afresh where the BBS moved it); a
// lock that another program (the BBS) holds on the record for the whole wait
// writes nothing, one on another record is no hindrance. Each row runs
// twice: written, and previewed on the file opened for reading only, which
// leaves every byte as it was and records what the written row writes.
TEST(BbsUserFileTest, ChangeWritesTheFlagUnderTheRecordsLock) {
  enum class Held { kNothing, kThisRecord, kOtherRecord, kThisRecordClassic };
  struct Case {
    const char* name;
    int16_t asked;  // the record the caller knows
    std::string looked_for;
    Held held;
    std::optional<int16_t> decided;
    FlagOutcome outcome;  // when written
    int16_t number;       // where the name is found
    int16_t flag_after;   // of Ann's record
  };
  // Ann is record 2 of 3. A wrong number such as 3 or 40 still leads to her at 2, but 0 ends as
  // not found although she is there. "Anne" shows that a name must match whole, not just at its
  // start.
  const Case cases[] = {
      {"written", 2, " ann ", Held::kNothing, 1, FlagOutcome::kWritten, 2, 1},
      {"unchanged", 2, "Ann", Held::kNothing, std::nullopt,
       FlagOutcome::kUnchanged, 2, 0},
      {"not found", 2, "Anne", Held::kNothing, 1, FlagOutcome::kNotFound, 0, 0},
      {"no record known", 0, "Ann", Held::kNothing, 1, FlagOutcome::kNotFound,
       0, 0},
      {"name moved", 3, "Ann", Held::kNothing, 1, FlagOutcome::kWritten, 2, 1},
      {"record gone", 40, "Ann", Held::kNothing, 1, FlagOutcome::kWritten, 2,
       1},
      {"record in use", 2, "Ann", Held::kThisRecord, 1,
       FlagOutcome::kRecordInUse, 2, 0},
      {"record in use, classic lock", 2, "Ann", Held::kThisRecordClassic, 1,
       FlagOutcome::kRecordInUse, 2, 0},
      {"another record in use", 2, "Ann", Held::kOtherRecord, 1,
       FlagOutcome::kWritten, 2, 1},
  };
  for (const Case& c : cases) {
    for (const bool preview : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (preview ? ", previewed" : ""));
      ScopedTempDir dir;
      const std::vector<BbsUser> users = {{.name = "Bob", .seed = 1},
                                          {.name = "Ann", .seed = 2},
                                          {.name = "Cy", .seed = 3}};
      dir.WriteFile("USERS.DAT", BbsUsersFile(users));
      const std::string path = dir.Path("USERS.DAT");
      std::optional<LockHolder> holder;
      if (c.held != Held::kNothing) {
        // A zero-based index, unlike the record numbers: 1 is Ann's record, bytes 256 to 511, and
        // 2 is Cy's, from byte 512.
        const off_t record = c.held == Held::kOtherRecord ? 2 : 1;
        holder.emplace(path, LockHolder::kForever,
                       c.held == Held::kThisRecordClassic
                           ? LockHolder::Kind::kClassic
                           : LockHolder::Kind::kOpenFile,
                       record * kBbsUserRecordSize, kBbsUserRecordSize);
      }
      BbsUserFile file = preview ? BbsUserFile::OpenReadIfExists(path)
                                 : BbsUserFile::OpenReadWriteCreate(path);
      int decisions = 0;
      int intents = 0;
      const FlagChange change = file.ChangeBbsLockedOut(
          {.number = c.asked,
           .name = c.looked_for,
           .patience =
               dos::LockPatience{.limit = std::chrono::milliseconds(100)},
           .decide =
               [&](int16_t number, const BbsUserRecord& fresh) {
                 ++decisions;
                 EXPECT_EQ(number, 2);
                 EXPECT_EQ(fresh.bytes(), BbsUserBytes(users[1]));
                 return c.decided;
               },
           .intent =
               [&](const FlagChange& made) {
                 ++intents;
                 // The optional can be read here because the intent runs only for a change that
                 // writes, and that needs a decided value.
                 EXPECT_EQ(made.after, *c.decided);
                 // Before the write: the file still holds the old flag.
                 EXPECT_EQ(dir.ReadFile("USERS.DAT"), BbsUsersFile(users));
               }});
      // A preview takes no lock, so a record in use does not stop it.
      const bool in_use = c.outcome == FlagOutcome::kRecordInUse && !preview;
      FlagOutcome outcome = c.outcome;
      // Both outcomes become kWouldWrite in a preview; kUnchanged and kNotFound stay, since those
      // rows have nothing to write.
      if (preview && (outcome == FlagOutcome::kWritten ||
                      outcome == FlagOutcome::kRecordInUse)) {
        outcome = FlagOutcome::kWouldWrite;
      }
      EXPECT_EQ(change.outcome, outcome);
      EXPECT_EQ(change.number, c.number);
      // The decision comes after the name is found and any lock is taken, so a missing name or a
      // record in use gives 0 calls. The unchanged row counts 1 decision but no intent.
      const bool decided = c.number > 0 && !in_use;
      EXPECT_EQ(decisions, decided ? 1 : 0);
      EXPECT_EQ(intents, change.Writes() ? 1 : 0);
      EXPECT_EQ(change.before, 0);
      EXPECT_EQ(change.after, change.Writes() ? *c.decided : 0);
      if (c.number > 0) {
        EXPECT_EQ(change.record.bytes(), BbsUserBytes(users[1]));
      }
      if (in_use) {
        // Ends the test when there is no exception, since rethrowing a null pointer is undefined
        // behaviour.
        ASSERT_TRUE(change.busy);
        try {
          std::rethrow_exception(change.busy);
        } catch (const dos::LockBusy& busy) {
          EXPECT_EQ(busy.holder(), holder->named_pid());
          EXPECT_EQ(busy.detail().host_path, path);
        }
      }
      file.Close();
      std::vector<BbsUser> expected = users;
      if (preview) {
        EXPECT_EQ(dir.ReadFile("USERS.DAT"), BbsUsersFile(users));
        std::vector<RecordedFlagWrite> recorded;
        if (change.Writes()) recorded.push_back({2, *c.decided});
        EXPECT_EQ(file.RecordedWrites(), recorded);
      } else {
        // Where nothing was written flag_after is 0, Ann's value at the start, so the whole file
        // must be unchanged.
        expected[1].locked_out = c.flag_after;
        EXPECT_EQ(dir.ReadFile("USERS.DAT"), BbsUsersFile(expected));
        EXPECT_TRUE(file.RecordedWrites().empty());
      }
    }
  }
}

// A preview reads back what it would have written: a later change of the
// same record in the run sees the recorded flag, as the write would leave.
TEST(BbsUserFileTest, APreviewSeesTheFlagsItWouldHaveWritten) {
  ScopedTempDir dir;
  dir.WriteFile("USERS.DAT", BbsUsersFile({{.name = "Ann", .seed = 1}}));
  BbsUserFile file = BbsUserFile::OpenReadIfExists(dir.Path("USERS.DAT"));
  EXPECT_EQ(SetFlag(file, 1, "Ann", 1).outcome, FlagOutcome::kWouldWrite);
  // The file still holds 0, so a before of 1 can only come from the first recorded change.
  const FlagChange again = SetFlag(file, 1, "Ann", 0);
  EXPECT_EQ(again.before, 1);
  EXPECT_EQ(again.after, 0);
  EXPECT_EQ(file.RecordedWrites(),
            (std::vector<RecordedFlagWrite>{{1, 1}, {1, 0}}));
  EXPECT_EQ(dir.ReadFile("USERS.DAT"),
            BbsUsersFile({{.name = "Ann", .seed = 1}}));
}

TEST(BbsUserFileTest, OpeningFailsForDirectoriesAndTooManyRecords) {
  ScopedTempDir dir;
  dir.MakeDir("USERS.DAT");
  EXPECT_THROW(BbsUserFile::OpenReadWriteCreate(dir.Path("USERS.DAT")),
               dos::Failure);
  EXPECT_THROW(BbsUserFile::OpenReadWriteCreate(dir.Path("NO/USERS.DAT")),
               dos::Failure);

  dir.WriteFile("FULL.DAT", "");
  // truncate also lengthens a file. The 255 extra bytes are one short of another record, so the
  // count stays at 32766.
  ASSERT_EQ(truncate(dir.Path("FULL.DAT").c_str(), 32766 * 256 + 255), 0);
  EXPECT_EQ(
      BbsUserFile::OpenReadWriteCreate(dir.Path("FULL.DAT")).RecordCount(),
      32766);
  // One byte more completes record 32767. The number after it, 32768, does not fit in a 16-bit
  // signed integer, so the opening fails.
  ASSERT_EQ(truncate(dir.Path("FULL.DAT").c_str(), 32767 * 256), 0);
  EXPECT_THROW(BbsUserFile::OpenReadWriteCreate(dir.Path("FULL.DAT")),
               dos::Failure);
}

}  // namespace
}  // namespace kestrum
