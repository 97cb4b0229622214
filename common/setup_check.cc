/*
 * Looks at the configuration file, its paths, switches, drives and locks as a run would meet them,
 * and prints a verdict on each. CheckPath turns a PathQuestion into a PathFinding; its caller adds
 * to the reason or raises the verdict, and CheckReport::Add prints and counts the item.
 * CheckConfigFile has to come first, since it makes the Config that CheckDrives, CheckSwitch and
 * CheckDropData read. The report's error and warning counts are the state they share, and a
 * failure to open or read a file ends as text in an item or a note.
 */
#include "common/setup_check.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <vector>

#include "common/drop_file.h"
#include "common/line_reader.h"
#include "common/settings.h"
#include "platform/base/text.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/shared_file.h"

namespace bbs {
namespace {

// Indexed by the number of the Verdict, as is kWordColours, so both keep the order kOk, kWarning,
// kError. A word longer than kReasonIndent would make the unsigned pad length in Add wrap;
// "warning" leaves one blank.
constexpr std::string_view kWords[] = {"ok", "warning", "error"};
// The column where an item's text begins, after its word.
constexpr int kReasonIndent = 8;
constexpr int kWordColours[] = {dos::kBrightGreen, dos::kYellow,
                                dos::kBrightRed};

std::string Plural(int64_t count, std::string_view one) {
  std::string text = std::to_string(count) + " " + std::string(one);
  if (count != 1) text += "s";
  return text;
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length < 0 ? std::string("?") : std::string(target, length);
}

// Whether the process may use `path` as `mode` (R_OK, W_OK, X_OK) says, by
// its effective ids; the reason in `why` when not.
bool MayUse(const std::string& path, int mode, std::string& why) {
  // Without AT_EACCESS the real ids would be asked, while an open is judged by the effective ones.
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return true;
  why = std::strerror(errno);
  return false;
}

// What stands in the way of `host_path` among its parent folders: the first
// that is missing, a dangling link or not a folder, in words; empty when
// every parent is a folder.
std::string ParentProblem(const std::string& host_path) {
  // The search starts at 1 to pass over a leading "/", and the last name is left to the caller:
  // for "/srv/bbs/A.DAT" it looks at "/srv", then "/srv/bbs". Going from the top down names the
  // problem that causes those below it.
  for (size_t slash = host_path.find('/', 1); slash != std::string::npos;
       slash = host_path.find('/', slash + 1)) {
    const std::string parent = host_path.substr(0, slash);
    struct stat st;
    if (lstat(parent.c_str(), &st) != 0) {
      if (errno == ENOENT) return "missing folder " + parent;
      return "cannot look at " + parent + ": " + std::strerror(errno);
    }
    // lstat tells of the link itself; stat then refills st with its target, so the folder test
    // below lets a link to a folder pass.
    if (S_ISLNK(st.st_mode) && stat(parent.c_str(), &st) != 0) {
      return "the folder " + parent + " is a dangling link to " +
             LinkTarget(parent);
    }
    if (!S_ISDIR(st.st_mode)) return parent + " is not a folder";
  }
  return "";
}

std::string Folder(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Looks at what stands at `finding.host_path` for `question`, filling in
// the finding's verdict and reason.
void Look(const PathQuestion& question, PathFinding& finding) {
  // The checks run in order and end at the first that fails: parents, existence, link target,
  // kind, reading, writing. usable is set when all have passed, and the verdict then stays as the
  // item had it.
  CheckItem& item = finding.item;
  auto fail = [&item](std::string reason) {
    item.verdict = Verdict::kError;
    item.reason = std::move(reason);
  };
  const std::string& host = finding.host_path;
  std::string problem = ParentProblem(host);
  if (!problem.empty()) return fail(problem);
  struct stat st;
  // The parents are known to be folders by now, so ENOENT means that the last name itself is
  // missing. stat in place of lstat would make a dangling link look like a missing file.
  if (lstat(host.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      return fail(std::string("cannot look at it: ") + std::strerror(errno));
    }
    if (question.use == PathUse::kFolder) return fail("missing folder");
    std::string why;
    // Creating a file takes write and search permission on its folder, so this is settled before
    // the milder when_absent verdict may be given. A kRead file is not created and skips it.
    if (question.use != PathUse::kRead &&
        !MayUse(Folder(host), W_OK | X_OK, why)) {
      return fail("not there, and a run cannot create it in its folder: " +
                  why);
    }
    item.verdict = question.when_absent;
    item.reason = question.absent_reason;
    return;
  }
  std::string link;
  // stat replaces the link's own data in st, so the kind and size told below are the target's.
  if (S_ISLNK(st.st_mode)) {
    if (stat(host.c_str(), &st) != 0) {
      return fail("dangling link to " + LinkTarget(host));
    }
    link = " (a link to " + LinkTarget(host) + ")";
  }
  if (question.use == PathUse::kFolder) {
    if (!S_ISDIR(st.st_mode)) return fail("not a folder");
  } else if (!S_ISREG(st.st_mode)) {
    return fail(KindOf(st.st_mode) + " where a file belongs");
  }
  // Set before the permission checks, so a file that is there but may not be used ends as present
  // and not usable.
  finding.present = true;
  std::string why;
  if (!MayUse(host, R_OK, why)) return fail("not readable: " + why);
  if (question.use != PathUse::kRead &&
      !MayUse(host, W_OK | (question.use == PathUse::kFolder ? X_OK : 0),
              why)) {
    return fail("not writable: " + why);
  }
  finding.usable = true;
  finding.size = static_cast<int64_t>(st.st_size);
  item.reason =
      question.use == PathUse::kFolder
          ? "found"
          : "found, " + Plural(static_cast<int64_t>(st.st_size), "byte");
  item.reason += link;
}

// The command name the system gives for `pid`, empty when it gives none.
std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The lock in words: "a write lock on the whole file held by process 1234
// (dosemu2.bin)", "a read lock on bytes 256-511 held by another program".
std::string HeldLockText(const dos::HeldLock& lock) {
  std::string text = lock.kind == dos::LockKind::kRead ? "a read lock on "
                                                       : "a write lock on ";
  const dos::ByteRange& range = lock.range;
  // The whole-file range is tested before the length, since a length of 0 otherwise means "from
  // start to the end". The last byte is start + length - 1: start 256 with length 256 gives "bytes
  // 256-511".
  if (range == dos::kWholeFile) {
    text += "the whole file";
  } else if (range.length == 0) {
    text += "bytes " + std::to_string(range.start) + " on";
  } else {
    text += "bytes " + std::to_string(range.start) + "-" +
            std::to_string(range.start + range.length - 1);
  }
  if (lock.pid == 0) return text + " held by another program";
  text += " held by process " + std::to_string(lock.pid);
  std::string name = ProcessName(lock.pid);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

// The bytes of the line ends in `bytes` (up to a Ctrl-Z, zero bytes
// dropped), in words.
struct LineEnds {
  bool cr_lf = false;
  bool lf_alone = false;   // an LF that follows no CR
  bool cr_alone = false;   // a CR followed by no LF
  bool last_ended = true;  // the text ends with a line end (or is empty)
  int64_t ctrl_z_at = -1;  // the offset of the first Ctrl-Z
};

// Compares each byte with the one before: in "A\r\nB\n" the first LF sets cr_lf and the second,
// after "B", sets lf_alone. A zero byte leaves `previous` alone, so a CR and an LF with a zero
// between them still make a CR LF.
LineEnds LookAtLineEnds(std::string_view bytes) {
  LineEnds ends;
  char previous = 0;
  bool any = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 0) continue;
    if (c == 26) {
      ends.ctrl_z_at = static_cast<int64_t>(i);
      break;
    }
    if (c == '\n') {
      if (previous == '\r') {
        ends.cr_lf = true;
      } else {
        ends.lf_alone = true;
      }
    } else if (previous == '\r') {
      ends.cr_alone = true;
    }
    previous = c;
    any = true;
  }
  ends.last_ended = !any || previous == '\r' || previous == '\n';
  return ends;
}

// `text` broken between words into lines of at most `width` characters; a
// word longer than that stands on a line of its own.
std::vector<std::string> BrokenLines(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    // The blank that would join the word is counted too: at width 32 a line of 25 characters takes
    // a word of 6 but not one of 7.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The command that gives LF-only line ends their CR, with one that every
// Debian has first: "sed -i 's/$/\r/' PATH (or unix2dos PATH, package
// dos2unix)".
std::string LineEndFix(const std::string& host_path) {
  std::string path = host_path;
  const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
    return base::IsAsciiLetter(c) || base::IsAsciiDigit(c) ||
           std::string_view("/._-+").find(c) != std::string_view::npos;
  });
  if (!plain) {
    path = "'";
    // A shell has no escape inside single quotes, so each quote in the path closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : host_path)
      path += c == '\'' ? std::string("'\\''") : std::string(1, c);
    path += "'";
  }
  return "sed -i 's/$/\\r/' " + path + " (or unix2dos " + path +
         ", package dos2unix)";
}

// The most of a configuration file that is looked at for its line ends.
constexpr size_t kLineEndLook = 1 << 20;

}  // namespace

std::string CheckItemText(const CheckItem& item) {
  std::string text = item.what;
  if (item.line > 0) text += ", line " + std::to_string(item.line);
  if (!item.dos_path.empty() || !item.host_path.empty()) {
    text += ": " + item.dos_path;
    if (!item.host_path.empty()) {
      text += (item.dos_path.empty() ? "(" : " (") + item.host_path + ")";
    }
  }
  if (!item.reason.empty()) text += ": " + item.reason;
  return text;
}

CheckLayout CheckLayoutFor(int fd) {
  CheckLayout layout;
  if (isatty(fd) != 1) return layout;
  layout.reason_below = true;
  struct winsize size;
  // A terminal that gives no size, or fewer than 28 columns, keeps the default width of 80. The
  // floor leaves 20 columns for text and keeps the width minus kReasonIndent in Add positive.
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col >= kReasonIndent + 20) {
    layout.width = size.ws_col;
  }
  return layout;
}

void CheckReport::Add(const CheckItem& item) {
  const int index = static_cast<int>(item.verdict);
  if (item.verdict == Verdict::kError) ++errors_;
  if (item.verdict == Verdict::kWarning) ++warnings_;
  std::string word(kWords[index]);
  console_.SetColour(kWordColours[index], dos::kBlack);
  console_.Print(word);
  console_.SetColour(dos::kLightGrey, dos::kBlack);
  const std::string pad(kReasonIndent - word.size(), ' ');
  if (!layout_.reason_below || item.reason.empty()) {
    console_.PrintLine(pad + CheckItemText(item));
    return;
  }
  CheckItem head = item;
  head.reason.clear();
  // Text is broken to the columns right of the indent, so a width of 40 leaves 32. A width below
  // kReasonIndent would turn into a huge size_t here.
  const size_t width = static_cast<size_t>(layout_.width - kReasonIndent);
  const std::string indent(kReasonIndent, ' ');
  const std::vector<std::string> head_lines =
      BrokenLines(CheckItemText(head) + ":", width);
  // The first line goes on after the word already printed and gets the shorter pad; the others get
  // the full indent and line up below it.
  for (size_t i = 0; i < head_lines.size(); ++i) {
    console_.PrintLine((i == 0 ? pad : indent) + head_lines[i]);
  }
  for (const std::string& line : BrokenLines(item.reason, width)) {
    console_.PrintLine(indent + line);
  }
}

void CheckReport::PrintSummary() {
  console_.SetColour(dos::kLightGrey, dos::kBlack);
  console_.PrintLine("summary: " + Plural(errors_, "error") + ", " +
                     Plural(warnings_, "warning"));
}

PathFinding CheckPath(const PathQuestion& question) {
  PathFinding finding;
  finding.item.what = question.what;
  finding.item.line = question.line;
  finding.item.dos_path = question.dos_path;
  if (base::TrimView(question.dos_path).empty()) {
    finding.item.verdict = Verdict::kError;
    finding.item.reason = "the line names no file";
    return finding;
  }
  const dos::DosPath path = dos::DosPath::Resolve(question.dos_path);
  finding.host_path = path.host();
  finding.item.host_path = finding.host_path;
  // With the variable unset the host path lies under "/", where Look would judge a place the
  // configuration did not mean. The finding ends here, with usable still false.
  const std::string& unset = path.unset_variable();
  if (!unset.empty()) {
    finding.item.verdict = Verdict::kError;
    finding.item.reason = unset + " is not set, so drive " +
                          base::UpperCase(question.dos_path.substr(0, 2)) +
                          " stands for /";
    return finding;
  }
  Look(question, finding);
  return finding;
}

std::optional<Config> CheckConfigFile(CheckReport& report,
                                      std::string_view dos_path,
                                      int line_count) {
  PathFinding found = CheckPath({.what = "configuration file",
                                 .dos_path = std::string(dos_path),
                                 .use = PathUse::kRead,
                                 .absent_reason = "not there"});
  CheckItem& item = found.item;
  if (!found.usable) {
    report.Add(item);
    return std::nullopt;
  }
  try {
    // The file is read twice through one handle: raw bytes first, to name the line ends, then
    // through LineReader, to count and keep lines.
    dos::SharedFile file =
        dos::SharedFile::Open(found.host_path, dos::OpenMode::kReadExisting);
    std::string bytes(
        static_cast<size_t>(std::min<int64_t>(file.Size(), kLineEndLook)), 0);
    // Fewer bytes may come than were asked for, as when the file shrank after Size; the resize
    // drops the zeros left at the end.
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    LineEnds ends = LookAtLineEnds(bytes);

    FileSource source(file);
    LineReader reader(source);
    std::vector<std::string> lines;
    int64_t count = 0;
    const int kept = line_count + SettingsLinesToRead(line_count);
    while (!reader.AtEnd()) {
      // The settings lines after the fixed ones are kept for the Config as well. Lines past them
      // are skipped but still counted, so a long file adds to the count and not to `lines`.
      if (count < kept) {
        lines.push_back(reader.ReadLine());
      } else {
        reader.SkipLine();
      }
      ++count;
    }
    std::string& reason = item.reason;
    // The order matters: LF-only, mixed, CR LF, then CR alone, so stray CRs are not mentioned in a
    // file that has LFs.
    if (ends.lf_alone && !ends.cr_lf) {
      reason +=
          ", LF-only line ends, which the programs do not take for "
          "line ends";
    } else if (ends.lf_alone) {
      reason += ", some lines end in LF alone, which ends no line";
    } else if (ends.cr_lf) {
      reason += ", CR LF line ends";
    } else if (ends.cr_alone) {
      reason += ", CR line ends";
    }
    reason += ", " + Plural(count, "line");
    if (ends.ctrl_z_at >= 0) {
      reason += " up to the Ctrl-Z at byte " + std::to_string(ends.ctrl_z_at) +
                ", which ends the file";
    }
    // As an LF alone ends no line for the reader, an LF-only file without CRs comes out as one
    // line and lands here when line_count is above 1. That is why the fix belongs in the error.
    if (count < line_count) {
      item.verdict = Verdict::kError;
      reason += " where " + std::to_string(line_count) + " are read";
      if (ends.lf_alone) {
        reason += "; fix the line ends: " + LineEndFix(found.host_path);
      }
      report.Add(item);
      return std::nullopt;
    }
    reason += ", " + std::to_string(line_count) + " read";
    // The range ends at the file's last line or at the cap of kMostSettingsLines, whichever comes
    // first, so lines past the cap are counted but not announced as settings.
    if (count >= kFirstSettingsLine) {
      const int64_t last =
          std::min<int64_t>(count, kFirstSettingsLine + kMostSettingsLines - 1);
      reason +=
          last == kFirstSettingsLine
              ? ", line 16 a settings line"
              : ", lines 16 to " + std::to_string(last) + " settings lines";
    }
    // count has reached line_count by now, so this holds only for a caller that asked for fewer
    // lines than kestrum reads.
    if (count < kKestrumConfigLines) {
      reason += " (kestrum reads " + std::to_string(kKestrumConfigLines) +
                ", so this file serves tolvane only)";
    }
    // The note is given when the unended line is among the line_count read; with more lines in the
    // file it is left out.
    if (!ends.last_ended && count <= line_count) {
      reason += ", the last without a line end (read all the same)";
    }
    if (ends.lf_alone) {
      item.verdict = Verdict::kWarning;
      reason += "; " + LineEndFix(found.host_path) + " mends the line ends";
    }
    report.Add(item);
    return Config(std::move(lines));
  } catch (const std::exception& failure) {
    item.verdict = Verdict::kError;
    item.reason = failure.what();
    report.Add(item);
    return std::nullopt;
  }
}

void CheckDrives(CheckReport& report, const Config& config,
                 std::span<const int> lines) {
  // Keyed by the upper-cased letter, the map joins "c:" with "C:" and gives the drives in
  // alphabetical order; the numbers under a letter keep the order of `lines`.
  std::map<char, std::vector<int>> drives;
  for (int line : lines) {
    std::string_view path = base::TrimLeftView(config.Line(line));
    if (path.size() < 2 || path[1] != ':') continue;
    const char letter = base::UpperAscii(path[0]);
    if (letter < 'A' || letter > 'Z') continue;
    drives[letter].push_back(line);
  }
  for (const auto& [letter, users] : drives) {
    const std::string variable = std::string("DOS_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') continue;
    std::string used;
    for (int line : users) {
      used += (used.empty() ? "" : ", ") + std::to_string(line);
    }
    report.Add({.what = std::string("drive ") + letter,
                .reason = variable + "=" + value +
                          (users.size() == 1 ? " (line " : " (lines ") + used +
                          ")"});
  }
}

LockFinding CheckLock(const PathFinding& file) {
  try {
    dos::SharedFile opened =
        dos::SharedFile::Open(file.host_path, dos::OpenMode::kReadExisting);
    std::optional<dos::HeldLock> held = opened.HeldLockOn();
    opened.Close();
    if (!held) return {", no lock held now", std::nullopt};
    // Copied to keep the file's line and paths; with its own verdict, name and reason the lock is
    // then counted as a warning of its own. A failure to ask, below, goes into the note and raises
    // no verdict.
    CheckItem item = file.item;
    item.verdict = Verdict::kWarning;
    item.what = "lock on " + item.what;
    item.reason = HeldLockText(*held) + " now; a run waits for it";
    return {", locked now", item};
  } catch (const std::exception& failure) {
    return {
        std::string(", the lock could not be asked about: ") + failure.what(),
        std::nullopt};
  }
}

DropDataFinding CheckDropData(
    CheckReport& report, const Config& config, std::string_view absent_reason,
    Verdict over_limit,
    const std::function<std::string(const DropDataFinding&)>& more) {
  DropDataFinding finding;
  finding.path = CheckPath({.what = "drop data file",
                            .line = 13,
                            .dos_path = base::Trim(config.DataFile()),
                            .use = PathUse::kReadWrite,
                            .when_absent = Verdict::kWarning,
                            .absent_reason = std::string(absent_reason)});
  CheckItem& item = finding.path.item;
  if (!finding.path.usable) {
    report.Add(item);
    return finding;
  }
  try {
    DropFile file =
        DropFile::Open(finding.path.host_path, DropAccess::kReadIfExists);
    finding.record_count = file.RecordCount();
    file.Close();
  } catch (const std::exception& failure) {
    // CheckPath found the path usable, but opening or counting failed; taking the flag back tells
    // the caller that record_count holds nothing.
    finding.path.usable = false;
    item.verdict = Verdict::kError;
    item.reason = failure.what();
    report.Add(item);
    return finding;
  }
  item.reason += ", " + Plural(finding.record_count, "record");
  if (finding.record_count > kDropRecordLimit) {
    // std::max goes by the order of Verdict, kOk lowest and kError highest, so a later check can
    // raise the verdict but not lower it.
    item.verdict = std::max(item.verdict, over_limit);
    item.reason += ", more than the " + std::to_string(kDropRecordLimit) +
                   " that kestrum works with";
  }
  // The length is the one CheckPath took. With records of 60 bytes, a length of 150 leaves 30,
  // told as "the last 30 bytes".
  if (finding.path.size % kDropRecordSize != 0) {
    item.verdict = std::max(item.verdict, Verdict::kWarning);
    item.reason += "; its length is not a multiple of " +
                   std::to_string(kDropRecordSize) + ": the last " +
                   Plural(finding.path.size % kDropRecordSize, "byte") +
                   " are no record (a file cut short or not a drop data "
                   "file?)";
  }
  // An empty function, the default, tests false. `more` gets the finding with its record count
  // filled in, and its words stand before the lock note.
  if (more) item.reason += more(finding);
  LockFinding lock = CheckLock(finding.path);
  item.reason += lock.note;
  report.Add(item);
  if (lock.item) report.Add(*lock.item);
  return finding;
}

std::string Quoted(std::string_view line) {
  constexpr size_t kShown = 60;
  if (line.size() > kShown) {
    // A line of 60 characters is shown whole; one of 61 is cut, and the number told is that of the
    // whole line.
    return "\"" + std::string(line.substr(0, kShown)) + "...\" (" +
           std::to_string(line.size()) + " characters)";
  }
  return "\"" + std::string(line) + "\"";
}

void CheckSwitch(CheckReport& report, const Config& config, int line,
                 std::string_view literal, std::string_view on,
                 std::string_view off) {
  const std::string& text = config.Line(line);
  CheckItem item{.what = "switch " + std::string(literal), .line = line};
  if (SwitchIsOn(text, literal)) {
    item.reason = Quoted(text) + " is on: " + std::string(on);
    report.Add(item);
    return;
  }
  // The line without its blanks, upper-cased: a switch meant to be on but
  // written with spaces inside, a tab, or Y for YES.
  std::string squeezed;
  for (char c : base::UpperCase(text)) {
    if (c != ' ' && c != '\t') squeezed += c;
  }
  // The part up to and including "=", so "DAT=YES" gives "DAT=". The literal has to be in capitals
  // without blanks, as the squeezed line is compared with it: "dat = yes" becomes "DAT=YES" and
  // draws the warning, while "DAT=NO" matches nothing and stays ok.
  const std::string key(literal.substr(0, literal.find('=') + 1));
  const bool meant_on = squeezed == literal || squeezed == key + "Y" ||
                        squeezed == key + "ON" || squeezed == key + "1" ||
                        squeezed == key + "TRUE";
  item.reason = Quoted(text) + " is off: " + std::string(off);
  if (meant_on) {
    item.verdict = Verdict::kWarning;
    item.reason += "; only \"" + std::string(literal) +
                   "\" (any letter case, spaces around it) turns it on";
  }
  report.Add(item);
}

CheckItem SettingsLineItem(const SettingsDiagnostic& diagnostic,
                           std::string_view reason) {
  CheckItem item{
      .verdict = diagnostic.severity == SettingsSeverity::kError
                     ? Verdict::kError
                     : Verdict::kWarning,
      .what = diagnostic.name
                  ? "setting " + std::string(SettingNameText(*diagnostic.name))
                  : std::string("settings line"),
      .line = diagnostic.line};
  item.reason = Quoted(diagnostic.text);
  // The refused value stands between the quoted line and `reason`, which is joined by a blank and
  // so has to read on from either.
  if (diagnostic.severity == SettingsSeverity::kError) {
    item.reason += ": " + diagnostic.value;
  }
  item.reason += " " + std::string(reason);
  return item;
}

}  // namespace bbs
