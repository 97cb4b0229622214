/*
 * Checks a configuration and the files it names, and reports one item for each finding. CheckSetup
 * makes the report and a Check, whose Go runs the steps in the order of the configuration's needs:
 * the lines first, then the user file, whose index the sysop and drop data steps look names up in.
 * Most steps catch their own exceptions and turn them into an item's verdict and reason, so that
 * one bad file does not hide the state of the others. The settings lines' items are held back and
 * sorted before they are reported.
 */
#include "editor/setup_check.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/drop_file.h"
#include "common/settings.h"
#include "common/setup.h"
#include "common/setup_check.h"
#include "common/text_file.h"
#include "common/tribbs_sys.h"
#include "common/user_name.h"
#include "editor/bbs_user_file.h"
#include "editor/lockout_journal.h"
#include "editor/record_count.h"
#include "editor/settings_lines.h"
#include "editor/user_index.h"
#include "platform/base/text.h"
#include "platform/failure.h"
#include "platform/shared_file.h"

namespace kestrum {
namespace {

using bbs::CheckItem;
using bbs::CheckReport;
using bbs::PathFinding;
using bbs::PathUse;
using bbs::Verdict;

// DropUsers tests kestrum's own limit; this stops the build if the shared one drifts from it.
static_assert(bbs::kDropRecordLimit == kMaxRecordCount);

constexpr int kPathLines[] = {1, 2, 13};

// Only exactly 1 takes the singular, so 0 gives "0 user records".
std::string Count(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Made for one call of Go. The steps share their results through the members: Go fills config_ and
// setup_, and CheckUserFile must run before CheckSysop and CheckDropData, which use index_.
class Check {
 public:
  explicit Check(CheckReport& report) : report_(report) {}
  void Go(const std::string& config_name);

 private:
  void CheckUserFile();
  void CheckSysop();
  void CheckDataSwitch();
  void CheckDropData();
  void CheckLimit();
  void CheckSettings();
  // The DAYS line's journal, for a DAYS line the sweep takes.
  void CheckJournal(const bbs::Setting& days,
                    const std::vector<int16_t>& ladder);
  // The drop records whose user the user file lacks, for the drop data
  // file's line.
  std::string DropUsers(const bbs::DropDataFinding& data);

  CheckReport& report_;
  bbs::Config config_;
  bbs::Setup setup_;
  // Set together with index_ and reset together on a failure; both stay empty when the user file
  // is not usable. A file without records still gets an index, in which no name is found.
  std::optional<BbsUserFile> users_;
  std::optional<UserIndex> index_;
  std::vector<CheckItem> items_;  // the settings lines' items
};

void Check::Go(const std::string& config_name) {
  std::optional<bbs::Config> config =
      bbs::CheckConfigFile(report_, config_name, bbs::kKestrumConfigLines);
  // Without the lines there is nothing more to check; CheckSetup still prints the summary.
  if (!config) return;
  config_ = *config;
  setup_ = bbs::Setup(config_);
  bbs::CheckDrives(report_, config_, kPathLines);
  CheckUserFile();
  CheckSysop();
  CheckDataSwitch();
  CheckDropData();
  CheckLimit();
  CheckSettings();
}

void Check::CheckUserFile() {
  PathFinding found = bbs::CheckPath(
      {.what = "user file",
       .line = 1,
       .dos_path = setup_.user_file(),
       .use = PathUse::kReadWrite,
       .absent_reason = "not there: kestrum finds no users (is line 1 the "
                        "BBS's main folder, the one that holds MWORK?)"});
  // A reference into `found`: the changes below build up the item, which is reported only once it
  // is complete.
  CheckItem& item = found.item;
  bbs::LockFinding lock;
  if (found.usable) {
    try {
      users_ = BbsUserFile::OpenReadIfExists(found.host_path);
      index_ = UserIndex::Build(*users_);
      const int16_t count = users_->RecordCount();
      item.reason += ", " + Count(count, "user record", "user records");
      if (count == 0) {
        item.verdict = Verdict::kError;
        item.reason +=
            ": the sweep finds no users (is line 1 the BBS's "
            "main folder?)";
      }
      lock = bbs::CheckLock(found);
      item.reason += lock.note;
    } catch (const std::exception& failure) {
      // The failure may come after either member was set. Clearing both keeps the later steps from
      // looking names up in a file that is reported as unreadable.
      users_.reset();
      index_.reset();
      item.verdict = Verdict::kError;
      item.reason = failure.what();
    }
  }
  if (!found.present && item.verdict == Verdict::kError &&
      item.reason.find("line 1") == std::string::npos) {
    item.reason +=
        " (is line 1 the BBS's main folder, the one that holds "
        "MWORK?)";
  }
  report_.Add(item);
  if (lock.item) report_.Add(*lock.item);
}

// The verdicts set in this step go no further than a warning, because the sweep can run without
// knowing the sysop; it then spares nobody on that ground.
void Check::CheckSysop() {
  PathFinding found = bbs::CheckPath(
      {.what = "TRIBBS.SYS",
       .line = 2,
       .dos_path = setup_.tribbs_sys(),
       .use = PathUse::kRead,
       .when_absent = Verdict::kWarning,
       .absent_reason = "not there: the sweep cannot tell the sysop, and "
                        "does not spare the sysop's account"});
  CheckItem& item = found.item;
  if (found.usable) {
    try {
      bbs::TextFile file(dos::DosPath::OfHost(found.host_path));
      const std::string name = bbs::UserNameKey(bbs::ReadTribbsSysLine(
          file.reader(), bbs::TribbsSysLine::kSysopName));
      file.Close();
      if (name.empty()) {
        item.verdict = Verdict::kWarning;
        item.reason +=
            "; its line 18, the sysop's name, is blank: the "
            "sweep does not spare the sysop's account";
      } else {
        item.reason += "; the sysop is " + bbs::Quoted(name);
        // Without an index the sysop is named but not looked up. A record number above 0 means
        // that the name was found.
        if (index_) {
          const int16_t number = index_->RecordNumberOf(name);
          if (number > 0) {
            item.reason += ", user record " + std::to_string(number) +
                           " of the user file, whom the sweep spares";
          } else {
            item.verdict = Verdict::kWarning;
            item.reason +=
                ", whom the user file does not hold (another "
                "BBS's TRIBBS.SYS?)";
          }
        }
      }
    } catch (const std::exception& failure) {
      item.verdict = Verdict::kWarning;
      // Replaces the reason gathered so far, since what CheckPath said of the file no longer holds
      // once reading it has failed.
      item.reason = std::string(failure.what()) +
                    ": the sweep cannot tell the sysop, and does not spare "
                    "the sysop's account";
    }
  }
  report_.Add(item);
}

void Check::CheckDataSwitch() {
  const std::string& line = config_.DataSwitch();
  CheckItem item{.what = "switch DAT=YES", .line = 11};
  if (bbs::SwitchIsOn(line, "DAT=YES")) {
    item.reason = bbs::Quoted(line) + " is on: the sweep runs";
  } else {
    item.verdict = Verdict::kWarning;
    item.reason = bbs::Quoted(line) +
                  " is off: the sweep refuses to run; only \"DAT=YES\" (any "
                  "letter case, spaces around it) turns it on";
  }
  report_.Add(item);
}

std::string Check::DropUsers(const bbs::DropDataFinding& data) {
  // No comparison is possible without an index, none is needed without records, and a count above
  // the limit is not read through. The empty text adds nothing to the drop data line.
  if (!index_ || data.record_count == 0 ||
      data.record_count > kMaxRecordCount) {
    return "";
  }
  bbs::DropFile file =
      bbs::DropFile::Open(data.path.host_path, bbs::DropAccess::kReadIfExists);
  int64_t missing = 0;
  file.ForEachBlock(1, data.record_count,
                    [&](int64_t, std::span<const bbs::DropRecord> records) {
                      for (const bbs::DropRecord& record : records) {
                        // Counts records, not people: two records under the same unknown name add
                        // 2.
                        if (index_->RecordNumberOf(record.UserName()) == 0) {
                          ++missing;
                        }
                      }
                    });
  file.Close();
  if (missing == 0) return ", every record's user in the user file";
  return ", " + Count(missing, "record", "records") +
         " whose user the user file does not hold (the sweep passes them "
         "over)";
}

void Check::CheckDropData() {
  // The bbs:: is needed, as the member of the same name would be found first. The callback turns
  // its own failure into words for the item, so an error while comparing users does not end the
  // check.
  bbs::DropDataFinding data = bbs::CheckDropData(
      report_, config_,
      "not there: kestrum would create it empty (a mistyped path starts a "
      "new drop data file)",
      Verdict::kError, [this](const bbs::DropDataFinding& found) {
        try {
          return DropUsers(found);
        } catch (const std::exception& failure) {
          return std::string("; its records could not be read: ") +
                 failure.what();
        }
      });
  (void)data;
}

void Check::CheckLimit() {
  const std::string& line = config_.LockoutLimit();
  CheckItem item{.what = "lockout limit", .line = 15};
  std::optional<int16_t> limit = bbs::LockoutLimitOf(line);
  // Tested first because `limit` may be read only when it holds a value. The next case is a line
  // without a number, whose limit of 0 would catch everybody, and the last is the ordinary one.
  if (!limit) {
    item.verdict = Verdict::kError;
    item.reason = bbs::Quoted(line) +
                  ": the limit does not fit 16 bits, and the sweep ends "
                  "with \"Error in Configuration File!\"";
  } else if (!bbs::LockoutLimitHasNumber(line)) {
    item.verdict = Verdict::kWarning;
    item.reason = bbs::Quoted(line) +
                  " gives 0: the sweep would lock out every user with 0 "
                  "drops or more. The line is eight characters of free "
                  "text, then the limit, as in \"LIMIT = 3\"";
  } else {
    item.reason = bbs::Quoted(line) + " gives " + std::to_string(*limit) +
                  ": the sweep locks out users with " + std::to_string(*limit) +
                  " drops or more";
  }
  report_.Add(item);
}

// The ladder in words: "lockouts last 2 days", "the 1st lockout lasts 2
// days, the 2nd 7 days, the 3rd and every later one until the sysop
// unlocks".
std::string LadderText(const std::vector<int16_t>& ladder) {
  auto days = [](int16_t count) {
    return count == 0 ? std::string("until the sysop unlocks")
                      : Count(count, "day", "days");
  };
  // A single step applies to every lockout, so it is told without ordinals.
  if (ladder.size() == 1) {
    return ladder[0] == 0 ? "lockouts last until the sysop unlocks (none "
                            "expires)"
                          : "lockouts last " + days(ladder[0]);
  }
  constexpr std::string_view kSuffixes[] = {"st", "nd", "rd"};
  std::string text;
  // The verb stands only after the first ordinal, and the last step takes in all later lockouts: 2
  // and 7 give "the 1st lockout lasts 2 days, the 2nd and every later one 7 days". An empty ladder
  // gives an empty text.
  for (size_t i = 0; i < ladder.size(); ++i) {
    text += i == 0 ? "the " : ", the ";
    text += std::to_string(i + 1) +
            std::string(i < std::size(kSuffixes) ? kSuffixes[i] : "th");
    if (i + 1 == ladder.size()) text += " and every later one";
    if (i == 0) text += " lockout lasts";
    text += " " + days(ladder[i]);
  }
  return text;
}

void Check::CheckSettings() {
  const bbs::Settings settings = bbs::SettingsOf(config_);
  items_.clear();
  for (const bbs::SettingsDiagnostic& diagnostic : settings.diagnostics()) {
    std::string reason = SettingsLineReason(settings, diagnostic);
    if (diagnostic.severity == bbs::SettingsSeverity::kError) {
      reason +=
          ", and every mode of kestrum ends with \"Error in Configuration "
          "File!\"";
    }
    items_.push_back(bbs::SettingsLineItem(diagnostic, reason));
  }
  for (const bbs::Setting& setting : settings.settings()) {
    if (setting.name == bbs::SettingName::kDays) {
      // The journal is looked at only when days() yields a ladder; a DAYS line without one gets no
      // journal item.
      if (settings.days()) CheckJournal(setting, *settings.days());
      continue;
    }
    items_.push_back(
        {.what = "setting " + std::string(bbs::SettingNameText(setting.name)),
         .line = setting.line,
         .reason =
             bbs::Quoted(setting.text) + ": tolvane's, not read by kestrum"});
  }
  // Diagnostics and settings come from two lists, so the items are out of line order until here.
  // The sort is stable: two items for one line keep the diagnostic ahead of the setting.
  std::stable_sort(
      items_.begin(), items_.end(),
      [](const CheckItem& a, const CheckItem& b) { return a.line < b.line; });
  for (const CheckItem& item : items_) report_.Add(item);
}

void Check::CheckJournal(const bbs::Setting& days,
                         const std::vector<int16_t>& ladder) {
  PathFinding found = bbs::CheckPath(
      {.what = "lockout journal",
       .line = days.line,
       .dos_path = JournalPath(base::Trim(config_.DataFile())),
       .use = PathUse::kAppend,
       .when_absent = Verdict::kOk,
       .absent_reason = "not there yet: the sweep's first lockout creates "
                        "it"});
  CheckItem& item = found.item;
  // Copied first, because the new reason puts the quoted line and the ladder in front of it.
  const std::string found_reason = item.reason;
  item.reason =
      bbs::Quoted(days.text) + ": " + LadderText(ladder) + "; " + found_reason;
  if (item.verdict == Verdict::kError) {
    item.reason +=
        ": the sweep cannot journal its lockouts, so none of them expires "
        "and /UNDO cannot take them back";
  } else if (found.usable) {
    try {
      dos::SharedFile file =
          dos::SharedFile::Open(found.host_path, dos::OpenMode::kReadExisting);
      std::string bytes;
      char buffer[64 * 1024];
      // Gathers the whole journal in 64 KB pieces, as Parse takes it in one; a read of 0 bytes is
      // the end of the file.
      for (size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, got);
      }
      file.Close();
      const LockoutJournal journal = LockoutJournal::Parse(bytes);
      item.reason += ", " + Count(static_cast<int64_t>(journal.events().size()),
                                  "event", "events");
      if (journal.skipped_lines() > 0) {
        item.verdict = Verdict::kWarning;
        item.reason += "; " +
                       Count(journal.skipped_lines(), "line is", "lines are") +
                       " not events of the journal and passed over";
      }
    } catch (const std::exception& failure) {
      item.verdict = Verdict::kError;
      // Appended, not replaced, so that the item still tells what the DAYS line means when the
      // journal itself cannot be read.
      item.reason += std::string(": ") + failure.what();
    }
  }
  // Goes to items_ and not straight to the report, so that CheckSettings can sort it in by its
  // line number. It must therefore be called before that sort.
  items_.push_back(std::move(item));
}

}  // namespace

// The summary and the exit status are taken from the report after Go has returned, so they cover
// every item that was added, also when Go stopped at the configuration file.
int CheckSetup(const std::string& config, dos::Console& console,
               bbs::CheckLayout layout) {
  CheckReport report(console, layout);
  Check check(report);
  check.Go(config);
  report.PrintSummary();
  return report.ExitStatus();
}

}  // namespace kestrum
