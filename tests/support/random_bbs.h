// Random BBS user files and drop names for comparing the programs with the
// plain rules on many files: names from a small pool, so that duplicates and
// near misses are common, in varied letter case and spacing; name fields with
// no zero byte, with other bytes after their zero byte, empty or all spaces;
// records of garbage; and the exempt name.
#ifndef TESTS_SUPPORT_RANDOM_BBS_H_
#define TESTS_SUPPORT_RANDOM_BBS_H_

#include <random>
#include <string>

namespace testing_support {

// A name of the pool in random letter case, with up to `width` characters
// in all when spaces are put around it at random.
std::string RandomPoolName(std::mt19937& random, size_t width);

// A 256-byte user record: one of the name field forms above, BbsLockedOut
// 0, 1 or another value, the BBS's bytes random.
std::string RandomUserRecord(std::mt19937& random);

// `count` such records, then, at random, part of one more.
std::string RandomUserFile(std::mt19937& random, int count);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RANDOM_BBS_H_
