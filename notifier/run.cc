/*
 * Carries one run from the command tail to the finish step. The configuration gives the paths and
 * switches, the scan of the callers log decides whether there was a drop, and only then are the
 * caller read, the drop recorded, the outputs sent and the machine log line written. The steps
 * hand their results on through the fields of one run object, so their order matters: the reports
 * need the caller and the stamped drop, and the drop needs the node number from TRIBBS.SYS. Steps
 * run under a guard that turns exceptions into a choice between going on and finishing.
 */
#include "notifier/run.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/drop_file.h"
#include "common/settings.h"
#include "common/setup.h"
#include "common/text_file.h"
#include "common/tribbs_sys.h"
#include "notifier/about.h"
#include "notifier/address_source.h"
#include "notifier/caller_address.h"
#include "notifier/callers_log.h"
#include "notifier/drop_event.h"
#include "notifier/drop_report.h"
#include "notifier/drop_screens.h"
#include "notifier/drop_update.h"
#include "platform/append_file.h"
#include "platform/base/text.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/shared_file.h"
#include "shell/banner.h"
#include "shell/step_runner.h"

namespace tolvane {
namespace {

constexpr std::string_view kFileNotFound = "File Not Found - ";

using shell::ErrorTag;
using shell::Next;

// The message of each tag. A failed drop screen kind, sysop notice form or
// log entry lets the run go on with the next output.
constexpr shell::TagMessage kMessages[] = {
    {ErrorTag::kNoConfig, kFileNotFound, true},
    {ErrorTag::kConfigurationError, "Error in Configuration File!"},
    {ErrorTag::kNoCallersLog, kFileNotFound, true},
    {ErrorTag::kNoTribbsSys, kFileNotFound, true},
    {ErrorTag::kNoDropData, kFileNotFound, true},
    {ErrorTag::kNoScreen, kFileNotFound, true, Next::kGoOn},
    {ErrorTag::kNoSysopNotice, kFileNotFound, true, Next::kGoOn},
    {ErrorTag::kNoLog, kFileNotFound, true, Next::kGoOn},
};

// How long a run waits for the lock of a file that another process holds
// (another node's run, a stuck one): the file's step then fails as any
// failure of that file does, so a stuck process never stops a node.
constexpr std::chrono::seconds kLockWait{30};

void ShowUsage(dos::Console& console) {
  constexpr std::string_view kWhere[] = {
      "Where filename is the name of the configuration file."};
  console.Clear();
  console.NewLine();
  console.SetColour(dos::kBrightGreen, dos::kBlack);
  shell::PrintUsageScreen(console, TolvaneAbout().banner, "TOLVANE filename",
                          kWhere);
}

// Serves a single run: the start time is taken at construction, and the fields fill up as Go moves
// through the steps without being reset.
class TolvaneRun {
 public:
  TolvaneRun(const dos::CommandTail& tail, dos::Console& console,
             dos::Clock& clock, std::ostream& diagnostics,
             std::ostream* notices, const FirstWriteHook& before_first_write,
             const std::optional<AddressSample>& watched_address)
      : tail_(tail),
        console_(console),
        clock_(clock),
        steps_("tolvane", kMessages, console, diagnostics, notices),
        before_first_write_(before_first_write),
        watched_address_(watched_address) {}

  void Go();
  RunOutcome outcome() const;

 private:
  // Runs `step`; a failure goes to the runner, which says how to go on.
  template <typename Step>
  Next Guarded(Step&& step) {
    return steps_.Run(std::forward<Step>(step));
  }
  // Sets `tag` with its file, resolved now, and gives the file.
  dos::DosPath SetTag(ErrorTag tag, std::string_view file) {
    // Resolving comes before the tag changes, so a failure to resolve the name would be told under
    // the tag of the step before.
    dos::DosPath path = dos::DosPath::Resolve(file);
    steps_.SetTag(tag, path.dos());
    return path;
  }
  // Tells on standard error that a file the run keeps counting in was not
  // there: a mistyped line 13 or 14 would count drops where nobody looks.
  void NoteCreated(const dos::DosPath& path) {
    steps_.Note("created " + dos::BothNames(path.dos(), path.host()));
  }

  void ShowBanner();
  void ReadConfiguration();
  // The settings lines that tolvane reads: where the caller's address comes
  // from, sampled now, and the machine log.
  void ReadSettings();
  void WriteEvent();
  CarrierLoss ScanCallersLog();
  void ReadCallerInformation();
  void RecordDrop();
  void SendScreenKind(const std::string& source, std::string_view extension);
  void WriteNoticeForm(std::string_view extension,
                       const ReportSequences& sequences);
  void WriteLog();
  void SendOutputs();
  void Finish();

  // These references, like the hook and the watched address below, point at the caller's objects,
  // which may be temporaries from RunTolvane's default arguments. The run must not outlive that
  // call.
  const dos::CommandTail& tail_;
  dos::Console& console_;
  dos::Clock& clock_;
  shell::StepRunner steps_;
  const FirstWriteHook& before_first_write_;
  const std::optional<AddressSample>& watched_address_;

  bbs::Config config_;
  std::string label_colour_;
  std::string value_colour_;
  bbs::Setup setup_;
  dos::DosPath tribbs_sys_;  // as ReadCallerInformation opened it
  bbs::CallerInfo caller_;
  // Becomes kInUse when the configuration says DAT=YES. It tells the reports and the machine log
  // whether there is a drop count to give.
  DropData data_ = DropData::kNotInUse;
  DropOutcome drop_;
  // Set once the drop has been stamped or written to the drop data file. WriteEvent writes nothing
  // while it is false.
  bool drop_recorded_ = false;
  // Keeps kNoAnswer when the configuration cannot be read or the scan of the log fails, so a
  // caller can tell that from a log without a loss.
  CallAnswer answer_ = CallAnswer::kNoAnswer;

  // The run's start: a bridge's log names the caller of the call that ended
  // before it.
  std::time_t started_ = std::time(nullptr);
  // Empty when no address is wanted. A source that cannot be used still gives a value here, with
  // no address but with a warning for WriteEvent to tell.
  std::optional<AddressSample> address_;  // with ADDRESS FROM
  std::optional<std::string> events_;     // EVENTS, as written
};

// The name can be empty for a drop too: when TRIBBS.SYS cannot be read, caller_ is still in its
// initial state.
RunOutcome TolvaneRun::outcome() const {
  RunOutcome result{answer_, ""};
  if (answer_ == CallAnswer::kDrop) result.caller_name = caller_.caller_name;
  return result;
}

void TolvaneRun::Go() {
  if (tail_.shown.empty()) {
    Guarded([this] { ShowUsage(console_); });
    Finish();
    return;
  }
  // Lives outside the guarded step so that it can be tested afterwards. If the step fails before
  // the scan, it still says kNotDetected.
  CarrierLoss loss = CarrierLoss::kNotDetected;
  Next next = Guarded([this, &loss] {
    ShowBanner();
    console_.PrintLine("Reading Configuration File...");
    ReadConfiguration();
    ReadSettings();
    console_.PrintLine("Searching for Carrier Loss...");
    loss = ScanCallersLog();
    // Stored right after the scan and before anything else can fail: a missing TRIBBS.SYS then
    // ends the run, but the outcome still says kDrop.
    answer_ = loss == CarrierLoss::kDetected ? CallAnswer::kDrop
                                             : CallAnswer::kNoDrop;
    if (loss == CarrierLoss::kNotDetected) {
      console_.SetColour(dos::kBrightGreen, dos::kBlack);
      console_.PrintLine("Carrier Loss Not Detected.");
      return;
    }
    console_.SetColour(dos::kBrightRed, dos::kBlack);
    console_.PrintLine("Carrier Loss Has Been Detected!!!");
    console_.SetColour(dos::kBrightWhite, dos::kBlack);
    console_.PrintLine("Reading Caller Information...");
    ReadCallerInformation();
    // The drop is recorded before any output goes out, since the notice and the log entry print
    // its count and its time from drop_.
    RecordDrop();
    console_.Print("Sending Drop Screens to: ");
    console_.SetColour(dos::kBrightGreen, dos::kBlack);
    console_.PrintLine(caller_.caller_name);
    console_.SetColour(dos::kBrightWhite, dos::kBlack);
  });
  // Both tests are needed. A run without a carrier loss leaves the step above normally, so the
  // runner's answer alone does not tell that there is nothing to send.
  if (next == Next::kGoOn && loss == CarrierLoss::kDetected) {
    SendOutputs();
    // SendOutputs returns nothing, so the machine log gets its line even when one of the outputs
    // failed or told the run to finish.
    WriteEvent();
  }
  Finish();
}

void TolvaneRun::SendOutputs() {
  struct Kind {
    const std::string& source;
    std::string_view extension;
  };
  // Each kind is a guarded step of its own, so a missing .ANS source does not keep the .BBS screen
  // from the caller. The .RIP kind joins the list last, and only with RIP=YES.
  std::vector<Kind> kinds = {{config_.AnsiScreenFile(), ".ANS"},
                             {config_.AsciiScreenFile(), ".BBS"}};
  if (bbs::SwitchIsOn(config_.RipSwitch(), "RIP=YES")) {
    kinds.push_back({config_.RipScreenFile(), ".RIP"});
  }
  for (const Kind& kind : kinds) {
    if (Guarded([&] { SendScreenKind(kind.source, kind.extension); }) ==
        Next::kFinish) {
      return;
    }
  }
  if (bbs::SwitchIsOn(config_.SysopScreenSwitch(), "SYSOPSCREEN=YES")) {
    console_.PrintLine("Notifying " + caller_.sysop_name +
                       " of carrier loss...");
    // The .ANS form of the notice gets colour sequences made from the two configured colours; the
    // .BBS form gets empty ones and stays plain text.
    ReportSequences ansi{ColourSequence(label_colour_),
                         ColourSequence(value_colour_)};
    // A failed .ANS form normally gives kGoOn, and the .BBS form is still tried. With kFinish the
    // short circuit skips the second form, and the return skips the log.
    if (Guarded([&] { WriteNoticeForm(".ANS", ansi); }) == Next::kFinish ||
        Guarded([&] { WriteNoticeForm(".BBS", ReportSequences{}); }) ==
            Next::kFinish) {
      return;
    }
  }
  if (bbs::SwitchIsOn(config_.LogSwitch(), "LOG=YES")) {
    console_.Print("Writing Log: ");
    console_.SetColour(dos::kBrightGreen, dos::kBlack);
    // Upper case is for the screen alone. WriteLog opens the name as the configuration has it,
    // which matters on a host that tells drop.log from DROP.LOG.
    console_.PrintLine(base::UpperCase(config_.LogFile()));
    console_.SetColour(dos::kBrightWhite, dos::kBlack);
    // The answer is not needed here, as no other output follows the log entry.
    Guarded([this] { WriteLog(); });
  }
}

void TolvaneRun::ShowBanner() {
  shell::PrintBanner(console_, TolvaneAbout().banner);
}

void TolvaneRun::ReadConfiguration() {
  config_ = shell::ReadConfigurationFile(
      steps_, tail_.typed, tail_.shown, bbs::kTolvaneConfigLines,
      shell::ConfigClose::kIgnoreFailure,
      bbs::SettingsLinesToRead(bbs::kTolvaneConfigLines));
  // Trimmed and upper-cased once here, so that " red " and "RED" give the same colour name to
  // ColourSequence later.
  label_colour_ = base::UpperCase(base::TrimView(config_.LabelColour()));
  value_colour_ = base::UpperCase(base::TrimView(config_.ValueColour()));
  // Built from the configuration just read. The later steps take the paths of the callers log,
  // TRIBBS.SYS, the drop data file and the display files from it, so none of them may run earlier.
  setup_ = bbs::Setup(config_);
}

void TolvaneRun::ReadSettings() {
  const bbs::Settings settings = bbs::SettingsOf(config_);
  if (const bbs::Setting* events = settings.Find(bbs::SettingName::kEvents)) {
    // An empty EVENTS is a warning and not a failure. events_ stays unset, which also turns off
    // the sampling of the address below.
    if (events->value.empty()) {
      steps_.Warn(std::string(kEventsName) + " (line " +
                  std::to_string(events->line) +
                  ") names no file, so no drop's line is written");
    } else {
      events_ = events->value;
    }
  }
  const bbs::Setting* from = settings.Find(bbs::SettingName::kAddressFrom);
  // Only the machine log carries the address of a run's caller.
  if (from == nullptr || !events_) return;
  // The watcher's sample goes before the setting's own source. ADDRESS FROM is then not even
  // parsed, so a mistake in its value is not told in such a run.
  if (watched_address_) {
    address_ = *watched_address_;
    return;
  }
  std::string reason;
  std::optional<AddressSource> source =
      ParseAddressSource(from->value, &reason);
  // A source that cannot be parsed does not stop the run. Its line number, value and reason are
  // kept as the sample's warning, and the drop's line is later written without an address.
  if (!source) {
    address_ =
        AddressSample{std::nullopt, std::string(kAddressFromName) + " (line " +
                                        std::to_string(from->line) + ") \"" +
                                        from->value + "\": " + reason};
    return;
  }
  address_ = SampleAddress(*source, LocalTimeOf(started_));
}

// The drop's line in the machine log, appended all or nothing. A failure is
// a warning: the drop is counted and reported already.
void TolvaneRun::WriteEvent() {
  if (!events_ || !drop_recorded_) return;
  // Told here and not when the address was sampled, so a run that finds no drop does not complain
  // about an address it had no use for.
  if (address_ && !address_->warning.empty()) steps_.Warn(address_->warning);
  DropEvent event;
  event.time = IsoLocalTime(std::time(nullptr));
  event.pid = static_cast<long>(getpid());
  event.node = drop_.working_record.DropNode();
  event.user = caller_.caller_name;
  // Without a drop data file nothing is counted from run to run, so the count is left out of the
  // event.
  if (data_ == DropData::kInUse) {
    event.count = drop_.working_record.DropCount();
  }
  if (address_) event.address = address_->address;
  // Caught here instead of by Guarded, because no tag belongs to this file: the runner would pick
  // its message by the tag of the last output and blame the wrong file.
  try {
    const dos::DosPath path = dos::DosPath::Resolve(*events_);
    dos::AppendFile file =
        dos::AppendFile::Open(path, steps_.Patience(kLockWait));
    if (file.created()) NoteCreated(path);
    file.Write(DropEventLine(event));
    file.Finish();
  } catch (...) {
    steps_.Warn(std::string(kEventsName) + ": the drop's line is not written",
                std::current_exception());
  }
}

CarrierLoss TolvaneRun::ScanCallersLog() {
  // The namespace is needed: inside the class the bare name finds this method, which hides the
  // free function that does the scan.
  return tolvane::ScanCallersLog(
      SetTag(ErrorTag::kNoCallersLog, setup_.callers_log()));
}

void TolvaneRun::ReadCallerInformation() {
  // Kept in a field because later failures about values read from this file, such as a node number
  // that does not fit or an odd caller number, name it in their detail.
  tribbs_sys_ = SetTag(ErrorTag::kNoTribbsSys, setup_.tribbs_sys());
  bbs::TextFile sys(tribbs_sys_);
  caller_ = bbs::ReadCallerInfo(sys.reader());
  sys.Close();
}

void TolvaneRun::RecordDrop() {
  // The node number first, before any file is opened or created: one that
  // does not fit ends the run under the tag in force, which names TRIBBS.SYS.
  const int16_t node = DropNodeOf(caller_.caller_node, tribbs_sys_);
  if (!bbs::SwitchIsOn(config_.DataSwitch(), "DAT=YES")) {
    data_ = DropData::kNotInUse;
    drop_ = StampDrop(0, caller_.caller_name, node, clock_);
    drop_recorded_ = true;
    // Nothing is written in this step, so the hook gets an empty FirstWrite. It must be called
    // now, before SendOutputs writes the first drop screen.
    if (before_first_write_) before_first_write_(FirstWrite{});
    return;
  }
  data_ = DropData::kInUse;
  const dos::DosPath path =
      SetTag(ErrorTag::kNoDropData, setup_.drop_data_file());
  bbs::DropFile file =
      bbs::DropFile::Open(path, bbs::DropAccess::kReadWriteCreate);
  if (file.created()) NoteCreated(path);
  // Stays empty when no hook was given. Otherwise it adds the path and the caller's name to the
  // record number and old count. It holds references to locals of this method, so it must not be
  // kept after RecordDropInFile returns.
  std::function<void(int64_t, int16_t)> before_write;
  if (before_first_write_) {
    before_write = [&](int64_t record, int16_t count_before) {
      before_first_write_(
          FirstWrite{path.host(), record, count_before, caller_.caller_name});
    };
  }
  drop_ = RecordDropInFile(file, caller_.caller_name, node, clock_,
                           steps_.Patience(kLockWait), before_write);
  // Reached only when the record was written without an exception.
  drop_recorded_ = true;
}

void TolvaneRun::SendScreenKind(const std::string& source,
                                std::string_view extension) {
  const dos::DosPath screen = SetTag(ErrorTag::kNoScreen, source);
  std::string number = base::Trim(caller_.caller_number);
  // The number becomes part of a file name: 17 with .BBS leads to 17.BBS. A number that is not
  // plain is refused before any such path is built. As kNoScreen is in force, the console names
  // the screen file, the detail names TRIBBS.SYS, and the run goes on with the next kind.
  if (!CallerNumberIsPlain(number)) {
    dos::FailureDetail detail = tribbs_sys_.Names();
    detail.value = number;
    detail.reason = "the caller number names no display file";
    throw dos::Failure(std::move(detail));
  }
  SendDropScreen(screen,
                 dos::DosPath::Resolve(setup_.DisplayFile(number, extension)),
                 steps_.Patience(kLockWait));
}

void TolvaneRun::WriteNoticeForm(std::string_view extension,
                                 const ReportSequences& sequences) {
  std::string path =
      setup_.DisplayFile(bbs::SysopNumberOf(config_.SysopNumber()), extension);
  const dos::DosPath notice = SetTag(ErrorTag::kNoSysopNotice, path);
  // The clock is read again for this form, before the file is opened, so a wait of up to 30
  // seconds for the lock does not change the time in the report. The .ANS and .BBS forms can
  // differ by a second.
  std::vector<std::string> block =
      BuildReportBlock(sequences, caller_, drop_.working_record, data_,
                       drop_.stamp, clock_.Time());
  dos::AppendFile file =
      dos::AppendFile::Open(notice, steps_.Patience(kLockWait));
  file.Write(SysopNoticeText(block, sequences));
  file.Finish();
}

void TolvaneRun::WriteLog() {
  const dos::DosPath log = SetTag(ErrorTag::kNoLog, config_.LogFile());
  // The log entry is plain text, so its sequences are empty. Like the notice forms, it takes a
  // clock reading of its own.
  std::vector<std::string> block =
      BuildReportBlock(ReportSequences{}, caller_, drop_.working_record, data_,
                       drop_.stamp, clock_.Time());
  dos::AppendFile file = dos::AppendFile::Open(log, steps_.Patience(kLockWait));
  if (file.created()) NoteCreated(log);
  file.Write(LogEntryText(block));
  file.Finish();
}

// Every file is closed by the step that opened it. The failures' detail goes
// to standard error after the last console line.
void TolvaneRun::Finish() {
  // A console that fails must not stop steps_.Finish below, which gives out the collected detail
  // lines.
  try {
    console_.SetColour(dos::kLightGrey, dos::kBlack);
  } catch (...) {
    // The console is gone; the detail lines still go out.
  }
  steps_.Finish();
}

}  // namespace

RunOutcome RunTolvane(const dos::CommandTail& tail, dos::Console& console,
                      dos::Clock& clock, std::ostream& diagnostics,
                      std::ostream* notices,
                      const FirstWriteHook& before_first_write,
                      const std::optional<AddressSample>& address) {
  TolvaneRun run(tail, console, clock, diagnostics, notices, before_first_write,
                 address);
  run.Go();
  return run.outcome();
}

// The table has static storage, so the span stays valid after the call and for the whole program.
std::span<const shell::TagMessage> TolvaneMessages() { return kMessages; }

}  // namespace tolvane
