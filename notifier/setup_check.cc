/*
 * Tells, for each configuration file it is given, what a run of the notifier would meet, as report
 * items with a verdict. CheckSetup runs one NodeCheck per file in the order given; Go loads the
 * configuration and then walks the sections, which share it, the setup built from it and the
 * caller read from TRIBBS.SYS. That caller decides which display files are looked at, so
 * TRIBBS.SYS must be checked before them. Each NodeCheck leaves a Node with its host paths, and
 * CheckNodes compares these in pairs at the end, to find files that nodes share or should share.
 */
#include "notifier/setup_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/line_reader.h"
#include "common/settings.h"
#include "common/setup.h"
#include "common/setup_check.h"
#include "common/text_file.h"
#include "common/tribbs_sys.h"
#include "notifier/address_check.h"
#include "notifier/callers_log.h"
#include "notifier/drop_report.h"
#include "notifier/drop_screens.h"
#include "notifier/drop_update.h"
#include "platform/base/text.h"
#include "platform/shared_file.h"

namespace tolvane {
namespace {

using bbs::CheckItem;
using bbs::CheckReport;
using bbs::PathFinding;
using bbs::PathUse;
using bbs::Verdict;

constexpr int kPathLines[] = {1, 2, 3, 4, 5, 13, 14};

// Which file a host path names now, to tell two paths to one file apart
// from two files; nothing when it is not there.
struct FileIdentity {
  // An inode number is unique only within its device, so the comparison needs both fields.
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// stat follows symbolic links, so a link and its target get one identity; that is how a node's
// DISPLAY that links to the BBS's folder counts as the same folder. Any failure of stat, not only
// a missing file, gives nothing.
std::optional<FileIdentity> IdentityOf(const std::string& host_path) {
  struct stat st;
  if (host_path.empty() || stat(host_path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return FileIdentity{st.st_dev, st.st_ino};
}

// What one node's check keeps for the checks across nodes.
struct Node {
  // The name as given, used in the texts about pairs of nodes. The other fields stay empty when
  // the configuration can't be loaded, and empty paths take no part in the comparisons.
  std::string config;
  std::string callers_log;  // host paths
  std::string tribbs_sys;
  std::string drop_data;        // empty when DAT=YES is off
  std::string callers_log_dos;  // the same, as the configuration names them
  std::string tribbs_sys_dos;
};

// Compares identities when both files exist and the path texts when either is missing, so two
// nodes that name one file before it is made still count as sharing it. An empty path matches
// nothing, not even another empty one.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::optional<FileIdentity> first = IdentityOf(a);
  std::optional<FileIdentity> second = IdentityOf(b);
  if (first && second) return *first == *second;
  return a == b;
}

// The first date in a line of the BBS's entry, "mm-dd-yyyy", with the time
// " hh:mm" when it follows; empty when the line shows none.
std::string DateIn(std::string_view line) {
  // The length test covers the whole span, so the characters read after it lie inside the line.
  // Only digits are asked for: 99-99-9999 passes as a date.
  auto digits = [&line](size_t from, size_t count) {
    if (line.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i) {
      if (line[i] < '0' || line[i] > '9') return false;
    }
    return true;
  };
  // Tries each start that leaves room for ten characters, from the left: a line of 12 has starts
  // 0, 1 and 2, and one shorter than 10 has none.
  for (size_t at = 0; at + 10 <= line.size(); ++at) {
    if (!(digits(at, 2) && line[at + 2] == '-' && digits(at + 3, 2) &&
          line[at + 5] == '-' && digits(at + 6, 4))) {
      continue;
    }
    // The hour needs two digits right after one space. "03-07-1996 21:45" comes back whole, 16
    // characters; with " 9:45" after the date, only its ten characters do.
    if (at + 16 <= line.size() && line[at + 10] == ' ' && digits(at + 11, 2) &&
        line[at + 13] == ':' && digits(at + 14, 2)) {
      return std::string(line.substr(at, 16));
    }
    return std::string(line.substr(at, 10));
  }
  return "";
}

// The lines of the last entry looked at for the call's date.
constexpr int kDateLines = 5;

// The entries of the callers log, the last call's date and whether the run
// would detect a drop now, read as a run reads the log.
std::string DescribeCallersLog(const std::string& host_path) {
  dos::SharedFile log =
      dos::SharedFile::Open(host_path, dos::OpenMode::kReadExisting);
  bbs::FileSource bytes(log);
  // The first pass counts the entries and finds where the last one begins. The second starts at
  // that offset with a source and reader of its own, so only the last entry is searched for a
  // date.
  const SeparatorCount separators = CountSeparators(bytes);
  const int64_t entries = separators.count;
  log.Seek(separators.last_entry_offset);
  bbs::FileSource entry_bytes(log);
  bbs::LineReader reader(entry_bytes);
  std::string date;
  // Stops at the first date, at the end of the log or after five lines. Finding no date is no
  // failure; the text then speaks of the last entry without one.
  for (int line = 0; line < kDateLines && date.empty(); ++line) {
    if (reader.AtEnd()) break;
    date = DateIn(reader.ReadLine());
  }
  log.Close();
  const bool drop =
      ScanCallersLog(dos::DosPath::OfHost(host_path)) == CarrierLoss::kDetected;
  std::string text =
      ", " + std::to_string(entries) + (entries == 1 ? " entry" : " entries");
  // Begins with a comma because it is appended to the path check's reason. One entry dated
  // 03-07-1996 gives ", 1 entry; the last call, 03-07-1996, would not be detected as a drop now".
  text += date.empty() ? "; the last entry" : "; the last call, " + date + ",";
  text += drop ? " would be detected as a drop now"
               : " would not be detected as a drop now";
  return text;
}

// "3 lines": the lines of a text file as the line reader reads them, up to
// a few more than any file of the BBS's holds.
std::string LinesIn(const std::string& host_path) {
  // Bounds the work when the path names some large file by mistake: 5000 lines are told as "100
  // lines".
  constexpr int kMost = 100;
  int count = 0;
  try {
    bbs::TextFile file(dos::DosPath::OfHost(host_path));
    while (count < kMost && !file.reader().AtEnd()) {
      file.reader().SkipLine();
      ++count;
    }
  } catch (const std::exception&) {
    // The count only adds to a message about another failure, so a file that can't be read gives a
    // question mark and no second exception.
    return "?";
  }
  return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// Checks one configuration file. It holds the report by reference, so the report must outlive it,
// and node() has its paths only after Go.
class NodeCheck {
 public:
  NodeCheck(CheckReport& report, std::string config_name) : report_(report) {
    node_.config = std::move(config_name);
  }

  void Go();
  const Node& node() const { return node_; }

 private:
  void CheckCallersLog();
  void CheckTribbsSys();
  void CheckScreens();
  void CheckColours();
  void CheckSysopNumber();
  void CheckSwitches();
  void CheckDropData();
  void CheckLog();
  void CheckDisplayFiles();
  void CheckSettings();
  // A display file appended to: found or created by a run, and its lock.
  void CheckDisplayFile(const std::string& what, std::string_view name,
                        std::string_view extension);
  bool On(int line, std::string_view literal) const {
    return bbs::SwitchIsOn(config_.Line(line), literal);
  }

  CheckReport& report_;
  Node node_;
  bbs::Config config_;
  bbs::Setup setup_;
  // Set only when TRIBBS.SYS was read and its caller number can name a file; while it is empty,
  // the caller's display files are left out.
  std::optional<bbs::CallerInfo> caller_;
};

// The order carries data: config_ and setup_ are filled before a section uses them, and
// CheckTribbsSys sets caller_ before CheckDisplayFiles reads it. It is also the order of the
// sections in the report.
void NodeCheck::Go() {
  std::optional<bbs::Config> config =
      bbs::CheckConfigFile(report_, node_.config, bbs::kTolvaneConfigLines);
  if (!config) return;
  config_ = *config;
  setup_ = bbs::Setup(config_);
  bbs::CheckDrives(report_, config_, kPathLines);
  CheckCallersLog();
  CheckTribbsSys();
  CheckScreens();
  CheckColours();
  CheckSysopNumber();
  CheckSwitches();
  CheckDropData();
  CheckLog();
  CheckDisplayFiles();
  CheckSettings();
}

void NodeCheck::CheckCallersLog() {
  PathFinding log = bbs::CheckPath(
      {.what = "callers log",
       .line = 1,
       .dos_path = setup_.callers_log(),
       .use = PathUse::kRead,
       .when_absent = Verdict::kWarning,
       .absent_reason = "not there yet: the BBS writes it at the first "
                        "call, and a run fails until then"});
  // Kept before the test for a usable log: one that isn't there yet can still be shared, and
  // SameFile then compares the paths as text.
  node_.callers_log = log.host_path;
  node_.callers_log_dos = setup_.callers_log();
  if (log.usable) {
    try {
      log.item.reason += DescribeCallersLog(log.host_path);
    } catch (const std::exception& failure) {
      log.item.verdict = Verdict::kError;
      log.item.reason = failure.what();
    }
  }
  report_.Add(log.item);
}

// Reads the caller and tests two fields more closely: the node, through DropNodeOf, and the caller
// number, which becomes a file name. When either fails, the item is an error and caller_ stays
// empty.
void NodeCheck::CheckTribbsSys() {
  PathFinding sys = bbs::CheckPath(
      {.what = "TRIBBS.SYS",
       .line = 2,
       .dos_path = setup_.tribbs_sys(),
       .use = PathUse::kRead,
       .when_absent = Verdict::kWarning,
       .absent_reason = "not there yet: the BBS writes it for each call, "
                        "and a run after a drop fails until then"});
  node_.tribbs_sys = sys.host_path;
  node_.tribbs_sys_dos = setup_.tribbs_sys();
  if (sys.usable) {
    CheckItem& item = sys.item;
    try {
      bbs::TextFile file(dos::DosPath::OfHost(sys.host_path));
      bbs::CallerInfo caller = bbs::ReadCallerInfo(file.reader());
      file.Close();
      const std::string number = base::Trim(caller.caller_number);
      item.reason += "; caller " + number + " " +
                     bbs::Quoted(base::TrimView(caller.caller_name)) +
                     " on node " + base::Trim(caller.caller_node) + ", sysop " +
                     bbs::Quoted(base::TrimView(caller.sysop_name));
      // Called only for its failure: the result is dropped, and a node it refuses ends in the
      // catch below, with the caller's details already in the reason.
      DropNodeOf(caller.caller_node, {});
      if (!CallerNumberIsPlain(number)) {
        item.verdict = Verdict::kError;
        item.reason += "; the caller number " + bbs::Quoted(number) +
                       " (line 1) names no display file";
      } else {
        caller_ = caller;
      }
    } catch (const dos::Failure& failure) {
      item.verdict = Verdict::kError;
      // The detail tells three failures apart. One with a line number is put down to the node, one
      // with neither line nor error code to the length of the file, and one with an error code
      // replaces the whole reason with its own message.
      const dos::FailureDetail& detail = failure.detail();
      if (detail.line > 0) {
        item.reason += "; line " + std::to_string(detail.line) + ", the node";
        if (!detail.value.empty()) item.reason += ", " + detail.value;
        item.reason +=
            ": " + (detail.reason.empty() ? std::string(failure.what())
                                          : detail.reason);
      } else if (detail.error == 0) {
        // LinesIn opens the file again and counts from the top, so a file cut short is told as,
        // for example, "it holds 12 lines where a run after a drop reads 19".
        item.reason += "; it holds " + LinesIn(sys.host_path) +
                       " where a run after a drop reads 19";
      } else {
        item.reason = failure.what();
      }
    } catch (const std::exception& failure) {
      item.verdict = Verdict::kError;
      item.reason = failure.what();
    }
  }
  report_.Add(sys.item);
}

void NodeCheck::CheckScreens() {
  struct Screen {
    int line;
    std::string_view what;
  };
  const Screen screens[] = {{3, "ANSI drop screen"},
                            {4, "ASCII drop screen"},
                            {5, "RIP drop screen"}};
  for (const Screen& screen : screens) {
    // Of the three screens only the RIP one depends on a switch. With the switch off its file
    // isn't looked for, so a missing one is no error.
    if (screen.line == 5 && !On(10, "RIP=YES")) {
      report_.Add({.what = std::string(screen.what),
                   .line = 5,
                   .reason = "not used: RIP=YES (line 10) is off"});
      continue;
    }
    PathFinding found = bbs::CheckPath(
        {.what = std::string(screen.what),
         .line = screen.line,
         .dos_path = config_.Line(screen.line),
         .use = PathUse::kRead,
         .absent_reason = "not there: a run shows \"File Not Found\" and "
                          "sends the caller no such screen"});
    report_.Add(found.item);
  }
}

// An unknown colour matters only when the sysop's notice is shown, so it is a warning with
// SYSOPSCREEN=YES on and a remark with it off. Names are trimmed and put in upper case first: "
// bright red " is looked up as BRIGHT RED.
void NodeCheck::CheckColours() {
  const bool used = On(9, "SYSOPSCREEN=YES");
  for (int line : {6, 7}) {
    const std::string name =
        base::UpperCase(base::TrimView(config_.Line(line)));
    CheckItem item{.what = line == 6 ? "label colour" : "value colour",
                   .line = line};
    if (!ColourSequence(name).empty()) {
      item.reason = bbs::Quoted(name) + ", a colour of the table";
    } else if (!used) {
      item.reason = bbs::Quoted(name) +
                    " is no colour of the table; not used: "
                    "SYSOPSCREEN=YES (line 9) is off";
    } else {
      item.verdict = Verdict::kWarning;
      item.reason = bbs::Quoted(name) +
                    " is no colour of the table (RED, BRIGHT RED, YELLOW, "
                    "...): the notice's " +
                    (line == 6 ? "labels" : "values") + " get no colour";
    }
    report_.Add(item);
  }
}

void NodeCheck::CheckSysopNumber() {
  // Only one character names the files: "12" gives 2 and a warning, "1" gives 1 and the names of
  // its files. An empty line is an error only with SYSOPSCREEN=YES on, since CheckDisplayFiles
  // uses the number only then.
  const std::string_view line = base::TrimView(config_.SysopNumber());
  const std::string number = bbs::SysopNumberOf(line);
  CheckItem item{.what = "sysop number", .line = 8};
  if (number.empty()) {
    item.verdict = On(9, "SYSOPSCREEN=YES") ? Verdict::kError : Verdict::kOk;
    item.reason = "empty: names no display file of the sysop's";
  } else if (line.size() > 1) {
    item.verdict = Verdict::kWarning;
    item.reason = bbs::Quoted(line) + ": only its last character, " + number +
                  ", names the sysop's display files";
  } else {
    item.reason = number + ": the sysop's display files are " +
                  setup_.DisplayFile(number, ".ANS") + " and .BBS";
  }
  report_.Add(item);
}

// The line numbers and literals must stay the same as those the other sections pass to On, or the
// report would contradict itself about a switch.
void NodeCheck::CheckSwitches() {
  bbs::CheckSwitch(report_, config_, 9, "SYSOPSCREEN=YES",
                   "the sysop is told of each drop", "no notice for the sysop");
  bbs::CheckSwitch(report_, config_, 10, "RIP=YES",
                   "the RIP drop screen is sent too", "no RIP drop screen");
  bbs::CheckSwitch(report_, config_, 11, "DAT=YES",
                   "drops are counted in the drop data file (line 13)",
                   "drops are not counted, and kestrum's sweep refuses to "
                   "run");
  bbs::CheckSwitch(report_, config_, 12, "LOG=YES",
                   "each drop is logged (line 14)", "no log");
}

void NodeCheck::CheckDropData() {
  // Returning here leaves node_.drop_data empty, which tells CheckNodes that this node counts no
  // drops.
  if (!On(11, "DAT=YES")) {
    report_.Add({.what = "drop data file",
                 .line = 13,
                 .reason = "not used: DAT=YES (line 11) is off"});
    return;
  }
  bbs::DropDataFinding data = bbs::CheckDropData(
      report_, config_,
      "not there: the first drop would create it empty (a mistyped path "
      "starts a new drop data file)",
      Verdict::kWarning);
  node_.drop_data = data.path.host_path;
}

void NodeCheck::CheckLog() {
  if (!On(12, "LOG=YES")) {
    report_.Add({.what = "log file",
                 .line = 14,
                 .reason = "not used: LOG=YES (line 12) is off"});
    return;
  }
  // Unlike a missing callers log, a missing log file is fine, because a run makes this one itself.
  PathFinding log = bbs::CheckPath(
      {.what = "log file",
       .line = 14,
       .dos_path = config_.LogFile(),
       .use = PathUse::kAppend,
       .when_absent = Verdict::kOk,
       .absent_reason = "not there yet: the first drop creates it"});
  report_.Add(log.item);
}

// The folder that holds `dos_path` ("C:\BBS" for "C:\BBS\NODE1"), and the
// last name of the path ("NODE1"); nothing when it has no folder above it.
struct Above {
  std::string folder;
  std::string name;
};

// Works on the text alone. "C:\BBS\NODE1\" gives the folder C:\BBS and the name NODE1. "C:\NODE1"
// gives nothing, as only the drive is above it, and so does "NODE1", which has no slash.
std::optional<Above> AboveOf(std::string_view dos_path) {
  dos_path = base::TrimView(dos_path);
  // The size test keeps a lone "\" from being stripped to nothing; the test after the search then
  // refuses it.
  while (dos_path.size() > 1 &&
         (dos_path.back() == '\\' || dos_path.back() == '/')) {
    dos_path.remove_suffix(1);
  }
  const size_t slash = dos_path.find_last_of("\\/");
  if (slash == std::string_view::npos || slash + 1 == dos_path.size()) {
    return std::nullopt;
  }
  std::string folder(dos_path.substr(0, slash));
  if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) {
    return std::nullopt;  // a node folder right under the drive's root
  }
  return Above{std::move(folder), std::string(dos_path.substr(slash + 1))};
}

bool IsFolder(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The BBS's display folder when line 1 names a node's folder: the DISPLAY
// folder beside the user file in the folder above it (the BBS main folder,
// C:\BBS above C:\BBS\NODE1), as the guide lays out several nodes.
struct BbsDisplay {
  std::string dos_path;  // C:\BBS\DISPLAY
  std::string host_path;
  std::string host_above;  // where the node's folder lies, for the fix
  std::string node_name;   // NODE1
};

std::optional<BbsDisplay> BbsDisplayAbove(std::string_view bbs_dir) {
  std::optional<Above> above = AboveOf(bbs_dir);
  if (!above) return std::nullopt;
  BbsDisplay display{.dos_path = above->folder + "\\DISPLAY",
                     .host_path = "",
                     .host_above = dos::HostPath(above->folder),
                     .node_name = above->name};
  display.host_path = dos::HostPath(display.dos_path);
  // A DISPLAY folder alone doesn't show that the folder above is the BBS's. USERS.DAT in MWORK
  // beside it is asked for too; without both, a node's own DISPLAY isn't questioned.
  if (!IsFolder(display.host_path) ||
      !IsFile(dos::HostPath(above->folder + "\\MWORK\\USERS.DAT"))) {
    return std::nullopt;
  }
  return display;
}

// The guide's fix: the node's DISPLAY a link to the BBS's.
std::string LinkFix(const BbsDisplay& display) {
  // A relative link target is resolved from the folder the link lies in, so ../DISPLAY is right
  // although the command runs one level higher. For NODE1 the command ends in "ln -s ../DISPLAY
  // NODE1/DISPLAY".
  return "cd " + display.host_above + " && ln -s ../DISPLAY " +
         display.node_name + "/DISPLAY";
}

void NodeCheck::CheckDisplayFiles() {
  PathFinding folder = bbs::CheckPath({.what = "display folder",
                                       .line = 1,
                                       .dos_path = setup_.display_folder(),
                                       .use = PathUse::kFolder});
  const std::optional<BbsDisplay> bbs_display =
      BbsDisplayAbove(config_.BbsDir());
  std::optional<CheckItem> own_folder;
  // The exact text of the path check's reason picks this branch, so a change of that wording would
  // make the advice on a link vanish without an error.
  if (!folder.present && folder.item.reason == "missing folder") {
    if (bbs_display) {
      folder.item.reason += ": make it a link to the BBS's display folder " +
                            bbs_display->dos_path + " (" +
                            LinkFix(*bbs_display) + ")";
    } else {
      folder.item.reason +=
          ": the BBS's display folder belongs here; for a node's folder of "
          "its own, make it a link to the BBS's (ln -s ../DISPLAY "
          "NODE/DISPLAY in the BBS main folder)";
    }
  } else if (folder.present && bbs_display &&
             !SameFile(folder.host_path, bbs_display->host_path)) {
    // Held back so that the warning follows the folder's own item. SameFile sees through links, so
    // this is reached only when DISPLAY leads somewhere other than the BBS's folder.
    own_folder = CheckItem{
        .verdict = Verdict::kWarning,
        .what = "node's own display folder",
        .line = 1,
        .dos_path = setup_.display_folder(),
        .host_path = folder.host_path,
        .reason = "a folder of its own, not the BBS's display folder " +
                  bbs_display->dos_path + " (" + bbs_display->host_path +
                  "): the drop screens and notices land where the BBS does "
                  "not show them; make it a link to the BBS's (" +
                  LinkFix(*bbs_display) + ", once its files are moved)"};
  }
  report_.Add(folder.item);
  if (own_folder) report_.Add(*own_folder);
  // The files lie in this folder, so with an unusable one each of them would only repeat the same
  // trouble.
  if (!folder.usable) return;
  if (On(9, "SYSOPSCREEN=YES")) {
    const std::string number = bbs::SysopNumberOf(config_.SysopNumber());
    if (!number.empty()) {
      CheckDisplayFile("sysop's display file", number, ".ANS");
      CheckDisplayFile("sysop's display file", number, ".BBS");
    }
  }
  if (caller_) {
    const std::string number = base::Trim(caller_->caller_number);
    CheckDisplayFile("caller's display file", number, ".ANS");
    CheckDisplayFile("caller's display file", number, ".BBS");
    if (On(10, "RIP=YES")) {
      CheckDisplayFile("caller's display file", number, ".RIP");
    }
  }
}

void NodeCheck::CheckSettings() {
  const bbs::Settings settings = bbs::SettingsOf(config_);
  // Diagnostics and settings come as two lists, but the report follows the lines of the file, so
  // the items are gathered here and sorted before they are added.
  std::vector<CheckItem> items;
  for (const bbs::SettingsDiagnostic& diagnostic : settings.diagnostics()) {
    CheckItem item = bbs::SettingsLineItem(diagnostic, diagnostic.reason);
    if (item.verdict == Verdict::kError) {
      // DAYS is kestrum's: tolvane runs on, and the sweep refuses the file.
      item.verdict = Verdict::kWarning;
      item.reason +=
          ": tolvane does not read DAYS, but kestrum ends with \"Error in "
          "Configuration File!\" on this file";
    }
    items.push_back(std::move(item));
  }
  for (const bbs::Setting& setting : settings.settings()) {
    // A plain item with the setting's text. DAYS gets a remark added to it, while AddressFromItem
    // and EventsItem replace it whole.
    CheckItem item{
        .what = "setting " + std::string(bbs::SettingNameText(setting.name)),
        .line = setting.line,
        .reason = bbs::Quoted(setting.text)};
    if (setting.name == bbs::SettingName::kDays) {
      item.reason += ": kestrum's, not read by tolvane";
    } else if (setting.name == bbs::SettingName::kAddressFrom) {
      item = AddressFromItem(setting);
    } else if (setting.name == bbs::SettingName::kEvents) {
      item = EventsItem(setting);
    }
    items.push_back(std::move(item));
  }
  // The sort is stable, so on one line a diagnostic stays ahead of a setting.
  std::stable_sort(
      items.begin(), items.end(),
      [](const CheckItem& a, const CheckItem& b) { return a.line < b.line; });
  for (const CheckItem& item : items) report_.Add(item);
}

void NodeCheck::CheckDisplayFile(const std::string& what, std::string_view name,
                                 std::string_view extension) {
  PathFinding file =
      bbs::CheckPath({.what = what,
                      .line = 1,
                      .dos_path = setup_.DisplayFile(name, extension),
                      .use = PathUse::kAppend,
                      .when_absent = Verdict::kOk,
                      .absent_reason = "not there: a run creates it"});
  bbs::LockFinding lock;
  // The lock is looked at only on a usable file. Its note joins the file's reason, so the file's
  // item can be added only afterwards; the lock's own item, if there is one, comes last.
  if (file.usable) {
    lock = bbs::CheckLock(file);
    file.item.reason += lock.note;
  }
  report_.Add(file.item);
  if (lock.item) report_.Add(*lock.item);
}

// ", which C:\... names too" when the other node names the shared file by
// another DOS path.
std::string AlsoAs(const std::string& other, const std::string& shown) {
  // Paths that differ only in case count as one spelling and add nothing. Otherwise the text shows
  // the second node's path, such as " (D:\NODE2\CALLERS.LOG in the second)".
  if (other.empty() || base::UpperCase(other) == base::UpperCase(shown)) {
    return "";
  }
  return " (" + other + " in the second)";
}

// The checks across nodes.
void CheckNodes(CheckReport& report, const std::vector<Node>& nodes) {
  // Compares each pair once, the earlier file as a. Three nodes on one callers log give three
  // warnings: 1 and 2, 1 and 3, 2 and 3.
  for (size_t i = 0; i < nodes.size(); ++i) {
    for (size_t j = i + 1; j < nodes.size(); ++j) {
      const Node& a = nodes[i];
      const Node& b = nodes[j];
      const std::string pair = a.config + " and " + b.config;
      if (SameFile(a.callers_log, b.callers_log)) {
        report.Add(
            {.verdict = Verdict::kWarning,
             .what = "shared callers log",
             .line = 1,
             .dos_path = a.callers_log_dos,
             .host_path = a.callers_log,
             .reason =
                 pair + " read one callers log" +
                 AlsoAs(b.callers_log_dos, a.callers_log_dos) +
                 ". Run after each call (dosemu2's UNIX in the node's batch "
                 "file, or DOSBox started for each call), tolvane reads the "
                 "log's last entry, whichever node wrote it, and charges a "
                 "drop to the wrong caller: give each node a callers log of "
                 "its own (line 1 a folder of the node's own). The watcher "
                 "handles a shared log when one watcher names all of its "
                 "nodes (tolvane --watch " +
                 a.config + " " + b.config + " ...)"});
      }
      if (SameFile(a.tribbs_sys, b.tribbs_sys)) {
        report.Add({.verdict = Verdict::kWarning,
                    .what = "shared TRIBBS.SYS",
                    .line = 2,
                    .dos_path = a.tribbs_sys_dos,
                    .host_path = a.tribbs_sys,
                    .reason = pair +
                              " read one TRIBBS.SYS: a drop on one node is "
                              "told with the caller of the other's last "
                              "call (line 2 names the node's own folder)"});
      }
      // SameFile is false for an empty path, so both empty tests are needed: without them a node
      // with DAT=YES off would be told to differ from the others.
      if (!a.drop_data.empty() && !b.drop_data.empty() &&
          !SameFile(a.drop_data, b.drop_data)) {
        report.Add({.verdict = Verdict::kWarning,
                    .what = "drop data files differ",
                    .reason = pair +
                              " count drops in different drop data "
                              "files (" +
                              a.drop_data + ", " + b.drop_data +
                              "): a caller's drops on two nodes are not "
                              "added up, and kestrum sees one file"});
      }
    }
  }
}

}  // namespace

int CheckSetup(std::span<const std::string> configs, dos::Console& console,
               bbs::CheckLayout layout) {
  CheckReport report(console, layout);
  std::vector<Node> nodes;
  for (const std::string& config : configs) {
    NodeCheck check(report, config);
    check.Go();
    // Added even when the configuration couldn't be loaded; its paths are empty then and match
    // nothing.
    nodes.push_back(check.node());
  }
  CheckNodes(report, nodes);
  // The summary and the exit status come after CheckNodes, whose warnings belong to the same
  // report.
  report.PrintSummary();
  return report.ExitStatus();
}

}  // namespace tolvane
