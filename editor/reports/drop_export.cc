/*
 * Turns the drop data into CSV: ExportDropData opens the files, indexes the users by name, writes
 * the header, then hands one drop record at a time with its user look-up to Row. Row puts the text
 * fields of both records through TextField, which trims, guards against formulas and quotes, in
 * that order. Header and rows must agree on the number of columns: 14, or 16 with the journal.
 */
#include "editor/reports/drop_export.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/drop_file.h"
#include "editor/lockout/journal_in_effect.h"
#include "editor/lockout/lockout_journal.h"
#include "editor/run/user_file_warning.h"
#include "editor/users/bbs_user_file.h"
#include "editor/users/user_index.h"
#include "platform/base/text.h"
#include "platform/cp437.h"

namespace kestrum {
namespace {

constexpr std::string_view kHeader =
    "Record,User Name,Drop Date,Drop Time,Drop Node,Drop Count,Call Waiting,"
    "Locked Out,User Record,Alias,City State,Phone,Security Level,"
    "BBS Locked Out";
// The columns from User Record to BBS Locked Out; the number must match both kHeader and the
// fields Row adds for a user found.
constexpr int kBbsColumns = 6;
// With configuration line 16: from the lockout journal.
constexpr std::string_view kJournalHeader =
    ",Locked Out Since,Locked Out Until";

// A CP437 text field as a trimmed CSV field (a zero byte reads as a space).
std::string TextField(std::string_view cp437) {
  // CsvText has to see the trimmed text before CsvField quotes it: " =1,2" becomes "=1,2", then
  // "'=1,2", and only then gets its double quotes.
  return CsvField(CsvText(base::TrimView(dos::Cp437ToUtf8(cp437))));
}

std::string Row(int16_t number, const bbs::DropRecord& drop,
                const BbsUserLookup& lookup, const JournalInEffect* journal) {
  std::string row = std::to_string(number);
  auto add = [&row](const std::string& field) {
    row += ',';
    row += field;
  };
  add(TextField(drop.UserName()));
  add(TextField(drop.DropDate()));
  add(TextField(drop.DropTime()));
  // Numbers skip TextField, so -1 stays -1 and gets no apostrophe.
  add(std::to_string(drop.DropNode()));
  add(std::to_string(drop.DropCount()));
  add(std::to_string(drop.CallWaiting()));
  add(std::to_string(drop.LockedOut()));
  if (lookup.UserFound()) {
    add(std::to_string(lookup.RecordNumber()));
    add(TextField(lookup.Alias()));
    add(TextField(lookup.CityState()));
    add(TextField(lookup.Phone()));
    add(std::to_string(lookup.Record().BbsSecurityLevel()));
    add(std::to_string(lookup.Record().BbsLockedOut()));
  } else {
    // Six commas make six empty fields, so the journal columns after them do not shift.
    row.append(kBbsColumns, ',');
  }
  if (journal != nullptr) {
    std::optional<JournalEvent> lockout;
    // Without a user there is no record number to ask the journal about; both columns are still
    // added, empty.
    if (lookup.UserFound()) {
      lockout = LockoutInEffect(*journal, lookup.RecordNumber(),
                                lookup.Record().BbsLockedOut());
    }
    add(lockout ? JournalTime(lockout->time) : "");
    add(lockout && lockout->expiry ? JournalTime(*lockout->expiry) : "");
  }
  row += "\r\n";
  return row;
}

}  // namespace

std::string CsvText(std::string_view text) {
  if (!text.empty() &&
      std::string_view("=+-@").find(text[0]) != std::string_view::npos) {
    return "'" + std::string(text);
  }
  return std::string(text);
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

void ExportDropData(EditorRun& run, std::ostream& out) {
  // Asked first, so that a refused number of days fails before the data files are opened or a row
  // is written.
  const bool journal_on = JournalDays(run).has_value();
  OpenedDropData data =
      OpenDropData(run.SetErrorTag(shell::ErrorTag::kNoDataFileForLockout),
                   bbs::DropAccess::kReadIfExists);
  bbs::DropFile& drops = data.file;
  const int16_t drop_count = data.record_count;

  const dos::DosPath users_path = run.SetErrorTag(shell::ErrorTag::kNoUsersDat);
  BbsUserFile users = BbsUserFile::OpenReadIfExists(users_path);
  WarnOfNoUsers(run, users, users_path, "the user columns are empty");
  UserIndex index;
  if (drop_count > 0) index = UserIndex::Build(users);
  std::optional<JournalInEffect> journal;
  if (journal_on) {
    journal = ReadJournalInEffect(run, false);
    // Puts the user file's tag back in force after the journal is read, for failures while the
    // rows are made.
    run.SetErrorTag(shell::ErrorTag::kNoUsersDat);
  }

  out << kHeader << (journal ? kJournalHeader : "") << "\r\n";
  BbsUserLookup lookup;
  for (int16_t number = 1; number <= drop_count; ++number) {
    bbs::DropRecord drop = drops.Read(number);
    index.Find(users, base::TrimView(drop.UserName()), lookup);
    out << Row(number, drop, lookup, journal ? &*journal : nullptr);
  }
  users.Close();
  drops.Close();
}

}  // namespace kestrum
