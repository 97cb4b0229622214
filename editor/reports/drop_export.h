// kestrum /EXPORT: the drop data as CSV, for a spreadsheet or a script.
//
// RFC 4180: a header row, then one row per drop record in file order, each
// ended by CR LF; a field is quoted when it holds a comma, a double quote, a
// CR or an LF, a quote inside it doubled. Text is UTF-8, each CP437 byte as
// its glyph; a text field that a spreadsheet would take as a formula begins
// with "'" (CsvText). The columns:
//
//   Record          the drop record's number, from 1
//   User Name       UserName, trimmed
//   Drop Date       DropDate, trimmed
//   Drop Time       DropTime, trimmed
//   Drop Node       DropNode          (16-bit numbers in decimal)
//   Drop Count      DropCount
//   Call Waiting    CallWaiting       (1 = marked)
//   Locked Out      LockedOut of the drop record
//   User Record     the BBS user record found by name, empty when none
//   Alias           BbsAlias, trimmed; this and the rest empty when none
//   City State      BbsCityState, trimmed
//   Phone           BbsPhoneNumber, trimmed
//   Security Level  BbsSecurityLevel
//   BBS Locked Out  BbsLockedOut      (1 = locked out)
//
// With configuration line 16 (the lockout journal) two more, empty unless
// the journal's last event in effect for the user is a lockout (of the
// sweep or of key D) whose flag the user's record still holds:
//
//   Locked Out Since  when it was written, 2026-03-15 13:05:00 (local time)
//   Locked Out Until  when it expires; empty for one that never does
//
// The password is never exported.
#ifndef EDITOR_REPORTS_DROP_EXPORT_H_
#define EDITOR_REPORTS_DROP_EXPORT_H_

#include <ostream>
#include <string>
#include <string_view>

#include "editor/run/editor_run.h"

namespace kestrum {

// A text that the BBS's callers typed, made safe for a spreadsheet: one
// that begins with "=", "+", "-" or "@" would be taken as a formula, so it
// gets a "'" in front, which spreadsheets show as text.
std::string CsvText(std::string_view text);

// One CSV field of UTF-8 `text`, quoted when it must be.
std::string CsvField(std::string_view text);

// Writes the CSV on `out`. Opens the drop data file under
// kNoDataFileForLockout and the BBS user file under kNoUsersDat, both
// read-only; a missing file is not created and reads as empty. Reads the user
// file once into an index (editor/users/user_index.h), then each drop record's
// user record. Prints nothing on the console; writes no file. Failures leave
// as dos::Failure, the rows written so far staying written.
void ExportDropData(EditorRun& run, std::ostream& out);

}  // namespace kestrum

#endif  // EDITOR_REPORTS_DROP_EXPORT_H_
