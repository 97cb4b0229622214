/*
 * Prints a program's banner or its usage screen on a console, both headed by the line that
 * NameLine builds. A colour stays in force for the lines printed after it until the next
 * SetColour, so the order of the calls decides what is seen.
 */
#include "shell/banner.h"

#include "common/drop_log_entry.h"

namespace shell {

std::string Banner::NameLine() const {
  return std::string(program) + " Version " + std::string(version) +
         " by Brannock";
}

void PrintBanner(dos::Console& console, const Banner& banner) {
  console.SetColour(dos::kBrightGreen, dos::kBlack);
  console.PrintLine(banner.NameLine());
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  console.PrintLine(banner.title);
  console.PrintLine(banner.notice);
  console.PrintLine(bbs::Rule());
}

void PrintUsageScreen(dos::Console& console, const Banner& banner,
                      std::string_view usage,
                      std::span<const std::string_view> where) {
  // No colour is set first: the line takes the one in force, which the caller must have made
  // bright green.
  console.PrintLine(banner.NameLine());
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  console.PrintLine(banner.title);
  console.PrintLine(banner.notice);
  console.NewLine();
  console.SetColour(dos::kBrightGreen, dos::kBlack);
  console.Print("Usage: ");
  console.SetColour(dos::kYellow, dos::kBlack);
  console.PrintLine(usage);
  console.NewLine();
  console.SetColour(dos::kBrightBlue, dos::kBlack);
  for (std::string_view line : where) console.PrintLine(line);
}

}  // namespace shell
