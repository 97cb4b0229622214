// The steps of a run and the one handler of their failures, for both
// programs. Each step sets an error tag just before its first file
// operation; whatever leaves the step, the runner prints the tag's message
// (chosen by the tag alone, from the program's table) in bright red and says
// whether the run goes on. The failure's detail is kept as one standard-error
// line, "program: detail", for Finish, so no console is garbled; a failure
// names its file from where it is thrown (dos::DosPath), or else is taken to
// be in the tag's file. A wait for another's lock is told at once.
#ifndef SHELL_STEP_RUNNER_H_
#define SHELL_STEP_RUNNER_H_

#include <chrono>
#include <exception>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/shared_file.h"

namespace shell {

enum class ErrorTag {
  kNone,  // no step has set a tag yet
  kNoConfig,
  kConfigurationError,
  kNoCallersLog,
  kNoTribbsSys,
  kNoScreen,
  kNoDropData,
  kNoSysopNotice,
  kNoLog,
  kNoDataFileForLockout,
  kNoUsersDat,
  kNoJournal,  // kestrum's lockout journal (configuration line 16)
};

enum class Next { kGoOn, kFinish };

// One line of a program's message table.
struct TagMessage {
  ErrorTag tag;
  std::string_view text;    // the message, or its start when it names a file
  bool names_file = false;  // followed by the file the step named with the tag
  Next next = Next::kFinish;  // kGoOn: the run goes on with its next step
};

// The one form of a line on standard error, GNU's: "program: text", one
// line whatever bytes `text` brings from the files: each control byte shows
// as its CP437 glyph, as on the console (dos::ControlsAsGlyphs).
std::string StandardErrorLine(std::string_view program, std::string_view text);

inline constexpr std::string_view kUnknownErrorMessage =
    "Unknown Error! Please contact Halvorsk for further assistance.";

class StepRunner {
 public:
  // `program` starts each line on `diagnostics` and on `notices` (none when
  // null); `messages` must outlive the runner.
  StepRunner(std::string_view program, std::span<const TagMessage> messages,
             dos::Console& console, std::ostream& diagnostics,
             std::ostream* notices = nullptr);
  StepRunner(const StepRunner&) = delete;
  StepRunner& operator=(const StepRunner&) = delete;

  // The program's name, which starts each line on standard error.
  std::string_view program() const { return program_; }

  // The console the run began with.
  dos::Console& console() { return console_; }

  // Runs `step`. A failure leaving it prints the message of the tag in force
  // on the run's console (or on `console`, the one the step prints on) and
  // keeps its detail for Finish. Returns kGoOn when the step ended normally or
  // its tag lets the run go on, else kFinish. Never throws.
  template <typename Step>
  Next Run(Step&& step) {
    return RunOn(console_, std::forward<Step>(step));
  }
  template <typename Step>
  Next RunOn(dos::Console& console, Step&& step) {
    try {
      step();
      return Next::kGoOn;
    } catch (...) {
      return HandleFailure(console, std::current_exception());
    }
  }

  // Sets the tag in force and the file its message names (a DOS path as the
  // message shows it). The tag is never cleared, only replaced.
  void SetTag(ErrorTag tag, std::string file = "") {
    tag_ = tag;
    file_ = std::move(file);
  }
  ErrorTag tag() const { return tag_; }

  // The console message of the tag in force.
  std::string Message() const;

  // Keeps a warning for Finish, one line "program: warning: `text`", and
  // when `cause` is a failure, ": " and its detail as a failure's line tells
  // it. A warning changes nothing on the console and lets the run go on.
  // Never throws.
  void Warn(std::string_view text,
            const std::exception_ptr& cause = nullptr) noexcept;

  // Keeps a note for Finish, one line "program: `text`", about what the run
  // did that the sysop may not expect (a file it created) or would look for
  // in a log (a sweep's account of its night). Never throws.
  void Note(std::string_view text) noexcept;

  // Keeps the line of `failure` for Finish, as a failure's line tells it
  // (with both names of its file), without a console message: for what the
  // console says in words of its own (a refusal to run). Never throws.
  void Tell(const dos::Failure& failure) noexcept;

  // A lock's patience for this run: it waits at most `limit` and, when it has
  // waited two seconds, tells on the notices stream which file it waits for
  // and which process holds the lock ("another program" for a lock that the
  // system ties to no process):
  //   "program: DOS (HOST): waiting for the lock held by process N".
  dos::LockPatience Patience(std::chrono::milliseconds limit);

  // The detail lines kept so far, each "program: detail".
  const std::vector<std::string>& diagnostics() const { return diagnostics_; }

  // Writes the kept detail lines on standard error (the diagnostics stream)
  // and forgets them. Never throws.
  void Finish() noexcept;

 private:
  Next HandleFailure(dos::Console& console,
                     const std::exception_ptr& failure) noexcept;
  // The detail of `failure`, without the program's name.
  std::string Detail(const std::exception_ptr& failure) const;
  // `failure` described, in the tag's file when it names none.
  std::string Described(const dos::Failure& failure) const;
  void Notify(const dos::DosPath& file, const std::string& text) noexcept;
  void Keep(std::string line);
  const TagMessage* Entry() const;

  std::string_view program_;
  std::span<const TagMessage> messages_;
  dos::Console& console_;
  std::ostream& out_;
  std::ostream* notices_;
  ErrorTag tag_ = ErrorTag::kNone;
  std::string file_;
  std::vector<std::string> diagnostics_;
};

// What a configuration file's close failing does: tolvane's file was only
// read and loses nothing; kestrum's close fails under "Configuration Error".
enum class ConfigClose { kIgnoreFailure, kFails };

// The step that opens and reads the configuration file: under kNoConfig
// (naming `shown`) it opens `typed`, under kConfigurationError it reads the
// first `line_count` lines (and up to `optional_lines` more that the file
// holds) and closes the file as `close` says. A file that ends early fails
// telling how many lines it has, and when its line ends are Unix ones, that
// they are.
bbs::Config ReadConfigurationFile(StepRunner& steps, std::string_view typed,
                                  std::string_view shown, int line_count,
                                  ConfigClose close, int optional_lines = 0);

}  // namespace shell

#endif  // SHELL_STEP_RUNNER_H_
