/*
 * Prints one user's line in two colours, ending it right after the name when there is no reason to
 * add, so no further colour change is made.
 */
#include "editor/lockout/user_line.h"

namespace kestrum {

void PrintUserLine(dos::Console& console, std::string_view label,
                   std::string_view name, std::string_view after) {
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  console.Print(label);
  console.SetColour(dos::kBrightGreen, dos::kBlack);
  if (after.empty()) {
    console.PrintLine(name);
    return;
  }
  console.Print(name);
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  console.PrintLine(after);
}

}  // namespace kestrum
