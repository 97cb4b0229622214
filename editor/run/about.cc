/*
 * Holds the fixed text that kestrum gives about itself as constant tables, gathered into one
 * record that KestrumAbout hands out by reference. EditorRun::banner takes its banner from the
 * same record, so the name and version of the modes and of the option text are changed in one
 * place.
 */
#include "editor/run/about.h"

#include <string_view>

namespace kestrum {

namespace {

// One element for each form of the command. The commas matter: two literals without one between
// them join silently into a single usage.
constexpr std::string_view kUsages[] = {
    "kestrum FILENAME",          "kestrum FILENAME /LOCKOUT",
    "kestrum FILENAME /PREVIEW", "kestrum FILENAME /EXPORT",
    "kestrum FILENAME /STATS",   "kestrum FILENAME /UNDO [/PREVIEW]",
    "kestrum --check FILENAME"};

// One element for each line of text, wrapped by hand below 80 characters; the empty element is the
// blank line between the summary and the details.
constexpr std::string_view kDescription[] = {
    "Edit the drop data of a TriBBS BBS, or lock out its repeat droppers.",
    "",
    "Without /LOCKOUT, kestrum shows the drop data file one record at a time",
    "beside the user's details from the BBS user file, on a terminal of 80x24:",
    "PgUp/PgDn page, A ties the record to a BBS user, B sets the drop count,",
    "C the call-waiting mark, D locks the user out or in, ESC ends. Every",
    "change is written at once. Up/Down page too, Home/End go to the first or",
    "last record, F finds a user by part of the name, G goes to a record by",
    "its number, L lists the records by drop count (S changes the order),",
    "F1 or ? shows the keys; ESC backs out of a question, Ctrl-Z suspends.",
    "Without FILENAME it shows its usage screen.",
};

// The descriptions start at column 15, counted from 0, and the lines that continue them carry 15
// spaces to stay beneath. An option added here needs its form in kUsages as well.
constexpr std::string_view kOptions[] = {
    "  FILENAME     the configuration file (15 lines), a DOS path such as",
    "               C:\\BBS\\KESTRUM.CFG (line 1: the BBS main folder)",
    "  /LOCKOUT     instead, lock out in the BBS user file every user whose",
    "               drop count has reached the limit of configuration line 15",
    "               (any letter case; needs no terminal, runs from cron)",
    "  /PREVIEW     run the lockout sweep's tests but write nothing: list each",
    "               user it would lock out, then a summary: the safe first run",
    "  /EXPORT      write the drop data, with each user's details from the BBS",
    "               user file (never the password), as CSV on standard output",
    "  /STATS       report drops per node and per hour from the log (line 14)",
    "               and the ten users with the most drops",
    "  /UNDO        take back the lockouts and releases of the most recent",
    "               sweep in the lockout journal; /UNDO /PREVIEW only lists",
    "               them. The journal (LOCKOUTS.JNL, beside the drop data",
    "               file) is kept when configuration line 16 is DAYS = N:",
    "               the sweep's lockouts then expire after N days (0: never)",
    "               and each sweep first releases the expired ones",
    "  --check      check the set-up that FILENAME describes, as the browser",
    "               and the sweep would find it, writing nothing: one line",
    "               per item (ok, warning, error) and a summary",
};

constexpr std::string_view kManualPages[] = {"kestrum(1)", "dropsuite.cfg(5)"};

// The designated initialisers must keep the order in which ProgramAbout declares its members, or
// the code does not compile.
constexpr shell::ProgramAbout kAbout = {
    .name = "kestrum",
    .banner = {.program = "Kestrum",
               .version = "1.0",
               .title = "Brannock's Drop Carrier Editor ",
               .notice = "Edits drop carrier records and locks out abusers."},
    .usages = kUsages,
    .description = kDescription,
    .options = kOptions,
    .environment = {},
    .manual_pages = kManualPages,
};

}  // namespace

// The record is a constant of static storage, so the reference stays valid for the whole run and
// callers may keep it.
const shell::ProgramAbout& KestrumAbout() { return kAbout; }

}  // namespace kestrum
