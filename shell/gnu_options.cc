/*
 * Builds the --help and --version texts from a ProgramAbout, and words the complaint about an
 * unknown double-dash option. GnuHelpText weaves the program's own lines between fixed ones;
 * AnswerGnuOption picks a text and prints it line by line. UnrecognizedOptionLine prints nothing
 * and returns its line for the caller to write.
 */
#include "shell/gnu_options.h"

#include <algorithm>

#include "shell/step_runner.h"
#include "version.h"  // generated: DROPSUITE_VERSION, _COPYRIGHT, _BUG_LINE

namespace shell {

namespace {

constexpr std::string_view kOwnOptions[] = {
    "  --help       show this help and exit",
    "  --version    show the version and exit",
};

constexpr std::string_view kDriveEnvironment[] = {
    "  DOS_DRIVE_X  the host directory that stands for DOS drive X: (A to Z);",
    "               with DOS_DRIVE_C=/srv/bbs, C:\\BBS\\DROP.DAT is the file",
    "               /srv/bbs/BBS/DROP.DAT; an unmapped drive stands for /",
    "  NO_COLOR     when set and not empty, no colours even on a terminal",
};

void Append(std::vector<std::string>& text,
            std::span<const std::string_view> lines) {
  // A range insert may build each string from its view; push_back of a view would not compile,
  // because that conversion is explicit.
  text.insert(text.end(), lines.begin(), lines.end());
}

}  // namespace

std::vector<std::string> GnuHelpText(const ProgramAbout& about) {
  std::vector<std::string> text;
  std::string_view lead = "Usage: ";
  for (std::string_view usage : about.usages) {
    text.push_back(std::string(lead) + std::string(usage));
    // Only the first form gets "Usage: ". With no usages at all, the --help line below gets it
    // instead.
    lead = "  or:  ";
  }
  text.push_back(std::string(lead) + std::string(about.name) +
                 " --help | --version");
  Append(text, about.description);
  text.emplace_back();
  text.emplace_back("Options:");
  Append(text, about.options);
  Append(text, kOwnOptions);
  text.emplace_back();
  text.emplace_back("Environment:");
  Append(text, kDriveEnvironment);
  Append(text, about.environment);
  text.emplace_back();
  text.emplace_back(
      "The exit status is 0; with --check, 1 when the check finds an error.");
  std::string pages;
  for (std::string_view page : about.manual_pages) {
    if (!pages.empty()) pages += ", ";
    pages += page;
  }
  text.push_back("The manual: " + pages + " (man " + std::string(about.name) +
                 ").");
  text.emplace_back(DROPSUITE_BUG_LINE);
  return text;
}

std::vector<std::string> GnuVersionText(const ProgramAbout& about) {
  // The version is joined to the text by literal concatenation, so DROPSUITE_VERSION must stay a
  // string literal.
  return {
      std::string(about.name) + " (dropsuite) " DROPSUITE_VERSION,
      "Start-up banner: version " + std::string(about.banner.version),
      std::string("Copyright (C) ") + DROPSUITE_COPYRIGHT,
      "License MIT: <https://opensource.org/licenses/MIT>.",
      "This is free software: you are free to change and redistribute it.",
      "There is NO WARRANTY, to the extent permitted by law.",
  };
}

bool AnswerGnuOption(int argc, const char* const* argv,
                     const ProgramAbout& about, dos::Console& console) {
  // argc counts the program's name too, so 2 means one argument: "--help x" is left to the
  // program.
  if (argc != 2) return false;
  std::string_view option = argv[1];
  std::vector<std::string> text;
  if (option == "--help") {
    text = GnuHelpText(about);
  } else if (option == "--version") {
    text = GnuVersionText(about);
  } else {
    return false;
  }
  for (const std::string& line : text) console.PrintLine(line);
  return true;
}

std::optional<std::string> UnrecognizedOptionLine(
    int argc, const char* const* argv, std::string_view program,
    std::span<const std::string_view> options) {
  if (argc < 2) return std::nullopt;
  // Only the first argument is looked at, so "FILE --bogus" passes without complaint.
  const std::string_view word = argv[1];
  // "--" alone ends the options, as GNU's programs take it.
  if (!word.starts_with("--") || word == "--") return std::nullopt;
  // One list serves both the match and the message, so an accepted option is also a listed one.
  std::vector<std::string_view> known(options.begin(), options.end());
  known.insert(known.end(), {"--help", "--version"});
  if (std::find(known.begin(), known.end(), word) != known.end()) {
    return std::nullopt;
  }
  std::string line =
      "unrecognized option '" + std::string(word) + "'; the options are ";
  for (size_t i = 0; i < known.size(); ++i) {
    // With three options, i = 1 puts ", " before the second and i = 2 puts " and " before the
    // last.
    if (i > 0) line += i + 1 == known.size() ? " and " : ", ";
    line += known[i];
  }
  line += " (" + std::string(program) + " --help)";
  return StandardErrorLine(program, line);
}

}  // namespace shell
