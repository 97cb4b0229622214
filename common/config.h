// The configuration file that both programs read.
//
// One setting a line, known by its line number only: no keys, comments,
// sections or defaults. The notifier reads lines 1-14, the editor 1-15; later
// lines are never read. Each line is kept exactly as read (without its line
// end, spaces included) and normalised where it is used:
//
//   1 BbsDir           BBS main directory, no trailing backslash
//   2 SysFileDir       directory of TRIBBS.SYS
//   3 AnsiScreenFile   drop screen for the caller's .ANS display file
//   4 AsciiScreenFile  drop screen for the caller's .BBS display file
//   5 RipScreenFile    drop screen for the caller's .RIP display file
//   6 LabelColour      colour name of the report labels (ANSI notice)
//   7 ValueColour      colour name of the report values (ANSI notice)
//   8 SysopNumber      the sysop's user number; its last character names the
//                      sysop's display files
//   9 SysopScreenSwitch "SYSOPSCREEN=YES" turns the sysop notice on
//  10 RipSwitch        "RIP=YES" adds the .RIP drop screen
//  11 DataSwitch       "DAT=YES": keep the drop data file
//  12 LogSwitch        "LOG=YES": append the report to LogFile
//  13 DataFile         path of the drop data file
//  14 LogFile          path of the log file
//  15 LockoutLimit     eight characters of free text, then the drop count at
//                      which the lockout sweep locks a user out
//  16 on               the settings lines, NAME = VALUE (common/settings.h);
//                      DAYS turns on kestrum's lockout journal. Read when
//                      present; a file of 15 lines serves as before.
#ifndef COMMON_CONFIG_H_
#define COMMON_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"

namespace bbs {

// How many lines each program reads: tolvane 1-14, kestrum 1-15.
inline constexpr int kTolvaneConfigLines = 14;
inline constexpr int kKestrumConfigLines = 15;

class Config {
 public:
  Config() = default;
  explicit Config(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Line `number` (from 1) as read; empty past the lines read.
  const std::string& Line(int number) const;
  // The number of lines read.
  int LineCount() const { return static_cast<int>(lines_.size()); }

  const std::string& BbsDir() const { return Line(1); }
  const std::string& SysFileDir() const { return Line(2); }
  const std::string& AnsiScreenFile() const { return Line(3); }
  const std::string& AsciiScreenFile() const { return Line(4); }
  const std::string& RipScreenFile() const { return Line(5); }
  const std::string& LabelColour() const { return Line(6); }
  const std::string& ValueColour() const { return Line(7); }
  const std::string& SysopNumber() const { return Line(8); }
  const std::string& SysopScreenSwitch() const { return Line(9); }
  const std::string& RipSwitch() const { return Line(10); }
  const std::string& DataSwitch() const { return Line(11); }
  const std::string& LogSwitch() const { return Line(12); }
  const std::string& DataFile() const { return Line(13); }
  const std::string& LogFile() const { return Line(14); }
  const std::string& LockoutLimit() const { return Line(15); }

  void SetLine(int number, std::string text);

 private:
  std::vector<std::string> lines_;
};

// Reads the first `line_count` lines, then up to `optional_lines` more while
// the file holds them. Fails (dos::Failure) when the file ends before the
// last of the first `line_count`.
Config ReadConfig(LineReader& reader, int line_count, int optional_lines = 0);

// Whether a switch line, trimmed and upper-cased, equals `literal` exactly.
bool SwitchIsOn(std::string_view line, std::string_view literal);

// The sysop number as used: the line trimmed, then cut to its last character;
// an empty line stays empty.
std::string SysopNumberOf(std::string_view line);

// The lockout limit: leading spaces removed, the first eight characters
// skipped, the rest read as a number and rounded half to even. Nothing when
// the value does not fit in 16 bits.
std::optional<int16_t> LockoutLimitOf(std::string_view line);

// Whether the lockout limit's line holds a number after its leading spaces
// and eight characters (blanks before the number allowed). Without one the
// limit is 0.
bool LockoutLimitHasNumber(std::string_view line);

}  // namespace bbs

#endif  // COMMON_CONFIG_H_
