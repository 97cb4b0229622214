/*
 * Keeps the wording of the help and version text as compile-time constants and hands it out as one
 * record through TolvaneAbout. It is text only: when an option's behaviour changes elsewhere, the
 * words here must be changed by hand.
 */
#include "notifier/about.h"

#include <string_view>

namespace tolvane {

namespace {

constexpr std::string_view kUsages[] = {"tolvane FILENAME",
                                        "tolvane --watch FILENAME...",
                                        "tolvane --check FILENAME..."};

// Each string is one line of text, broken by hand, so a reworded sentence needs its line breaks
// set again.
constexpr std::string_view kDescription[] = {
    "Count a caller's dropped carrier on a TriBBS BBS and tell the sysop.",
    "",
    "Run after each call with the node's configuration file. When the last",
    "entry of the BBS callers log says that the carrier was lost, tolvane",
    "counts the drop in the drop data file, appends the drop screens to the",
    "caller's display files, leaves a notice in the sysop's display files and",
    "appends a report to the log. Without FILENAME it shows its usage screen.",
};

// A continued line repeats the 15 spaces that the option column takes, which keeps the
// explanations aligned. A doubled backslash is one backslash in the text.
constexpr std::string_view kOptions[] = {
    "  FILENAME     the configuration file (14 lines), a DOS path such as",
    "               C:\\BBS\\TOLVANE.CFG; the whole command line is the name",
    "  --watch      stay up, watch each node's callers log and run once for",
    "               every call that ends (for a BBS inside DOSBox)",
    "  --check      check each node's set-up as a run would find it, writing",
    "               nothing: one line per item (ok, warning, error), what the",
    "               nodes share, and a summary; run it first after installing",
};

constexpr std::string_view kEnvironment[] = {
    "  TZ           the time zone of the drop's date and time",
    "  STATE_DIRECTORY  with --watch: where the state files are (else",
    "               $XDG_STATE_HOME/dropsuite or ~/.local/state/dropsuite)",
};

constexpr std::string_view kManualPages[] = {"tolvane(1)", "dropsuite.cfg(5)"};

// The designated initializers must keep the order in which ProgramAbout declares its fields, or
// this does not compile.
constexpr shell::ProgramAbout kAbout = {
    .name = "tolvane",
    .banner = {.program = "Tolvane",
               .version = "3.0",
               .title = "Brannock's Drop Carrier Notifier",
               .notice = "Notifies callers and the sysop of dropped carriers."},
    .usages = kUsages,
    .description = kDescription,
    .options = kOptions,
    .environment = kEnvironment,
    .manual_pages = kManualPages,
};

}  // namespace

// The object has static storage, so the reference stays valid for the whole run.
const shell::ProgramAbout& TolvaneAbout() { return kAbout; }

}  // namespace tolvane
