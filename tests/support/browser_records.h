// The callers of the browser's tests, as tests/fixtures/browser holds them:
// two BBS users, their drop records and a drop record with no BBS user, and
// the rows the browser shows for the two users' records.
#ifndef TESTS_SUPPORT_BROWSER_RECORDS_H_
#define TESTS_SUPPORT_BROWSER_RECORDS_H_

#include <string>
#include <vector>

#include "tests/support/bbs_files.h"

namespace testing_support {

extern const BbsUser kJohn;
extern const BbsUser kMary;
extern const DropEntry kJohnDrop;
extern const DropEntry kMaryDrop;
extern const DropEntry kNobodyDrop;

// Rows 6 to 18 of the browser, without trailing spaces, showing the drop
// record as record `number` of `records` with its user's details: kJohnDrop
// with kJohn, kMaryDrop with kMary, kNobodyDrop with no user.
std::vector<std::string> JohnRows(int number, int records);
std::vector<std::string> MaryRows(int number, int records);
std::vector<std::string> NobodyRows(int number, int records);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_BROWSER_RECORDS_H_
