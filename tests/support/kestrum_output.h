// What kestrum prints that the tests of several of its modes expect: its
// banner, and the line that starts the sweep.
#ifndef TESTS_SUPPORT_KESTRUM_OUTPUT_H_
#define TESTS_SUPPORT_KESTRUM_OUTPUT_H_

#include <string>

namespace testing_support {

inline const std::string kKestrumBanner =
    "Kestrum Version 1.0 by Brannock\n"
    "Brannock's Drop Carrier Editor \n"
    "Edits drop carrier records and locks out abusers.\n" +
    std::string(52, '~') + "\n";
inline const std::string kKestrumChecking =
    "Checking Dropped Carrier Count...\n";

}  // namespace testing_support

#endif  // TESTS_SUPPORT_KESTRUM_OUTPUT_H_
