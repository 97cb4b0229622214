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

}  // namespace shell
