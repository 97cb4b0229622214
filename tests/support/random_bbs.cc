/*
 * Builds user records from random choices, all drawn from the caller's generator, so the
 * generator's state settles the result. RandomUserFile joins records from RandomUserRecord, which
 * takes a name from RandomPoolName, lets BbsUserBytes lay out the record and then may rewrite the
 * 31-byte name field.
 */
#include "tests/support/random_bbs.h"

#include <vector>

#include "tests/support/bbs_files.h"

namespace testing_support {
namespace {

// Some entries differ by a single character, such as "Bo Bo" and "BoBo", or the last two, where
// only the "!" differs.
const std::vector<std::string>& Pool() {
  static const std::vector<std::string> pool = {
      "Ann",
      "ann b",
      "Bo Bo",
      "BoBo",
      "Cy",
      "HALVORSK",
      "Dee Dee Ramone",
      "A Name Of Twenty-Nine Letters",  // 29
      "A Name Of Thirty Letters Here",  // 30 with the next one
      "A Name Of Thirty Letters Here!",
  };
  return pool;
}

// Gives 0 to n - 1, both included, so n must be at least 1.
int Pick(std::mt19937& random, int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(random);
}

}  // namespace

std::string RandomPoolName(std::mt19937& random, size_t width) {
  std::string name = Pool()[static_cast<size_t>(
      Pick(random, static_cast<int>(Pool().size())))];
  for (char& c : name) {
    if (Pick(random, 3) == 0) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    }
  }
  // The + 1 lets the spaces fill the width exactly: a name of 5 in a width of 31 gets 0 to 26
  // spaces in front.
  if (name.size() < width && Pick(random, 3) == 0) {
    name.insert(0,
                static_cast<size_t>(
                    Pick(random, static_cast<int>(width - name.size()) + 1)),
                ' ');
  }
  if (name.size() < width && Pick(random, 3) == 0) {
    name.append(static_cast<size_t>(
                    Pick(random, static_cast<int>(width - name.size()) + 1)),
                ' ');
  }
  return name.substr(0, width);
}

std::string RandomUserRecord(std::mt19937& random) {
  // Repeated values set the odds: 0 in three of eight records, 1 in two.
  static const int16_t kFlags[] = {0, 0, 0, 1, 1, 2, -1, 256};
  BbsUser user = {.name = RandomPoolName(random, 31),
                  .password = "PW",
                  .alias = "AKA",
                  .locked_out = kFlags[Pick(random, 8)],
                  .seed = Pick(random, 1000)};
  std::string record = BbsUserBytes(user);
  std::string field = record.substr(0, 31);
  // Values 4 to 7 reach the default, so about half the records keep the field as BbsUserBytes made
  // it.
  switch (Pick(random, 8)) {
    case 0:  // padded with spaces to the full width: no zero byte
      field = user.name;
      field.resize(31, ' ');
      break;
    case 1:  // other bytes after the zero byte
      // Names of 30 or 31 characters leave no room after a zero byte. For a name of 5, byte 5
      // stays zero and bytes 6 to 30 get letters.
      if (field.size() > user.name.size() + 1) {
        for (size_t i = user.name.size() + 1; i < 31; ++i) {
          field[i] = static_cast<char>('a' + Pick(random, 26));
        }
      }
      break;
    case 2:  // empty, or all spaces
      field = Pick(random, 2) ? std::string(31, '\0') : std::string(31, ' ');
      break;
    case 3:  // garbage
      for (char& c : record) c = static_cast<char>(Pick(random, 256));
      // Returns at once, as the replace below would put the name field back over the garbage.
      return record;
    default:
      break;
  }
  return record.replace(0, 31, field);
}

std::string RandomUserFile(std::mt19937& random, int count) {
  std::string file;
  for (int i = 0; i < count; ++i) file += RandomUserRecord(random);
  // About one file in three ends in 1 to 255 bytes of a further record, never a whole one.
  if (Pick(random, 3) == 0) {
    file += RandomUserRecord(random).substr(
        0, static_cast<size_t>(1 + Pick(random, 255)));
  }
  return file;
}

}  // namespace testing_support
