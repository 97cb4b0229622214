// The state of one Kestrum run, handed from start-up to the mode it chose.
//
// Start-up (RunKestrum, editor/kestrum_run.h) fills it: the banner, the
// browser colours, the command words, the configuration with DataFile trimmed,
// the users path and the error tag. The mode (the browser or the lockout
// sweep) then works on it and sets the error tag before each of its steps.
// When a step fails it throws dos::Failure (or any std::exception); the run's
// one error handler catches it, prints the message that the error tag selects
// in colour 12 on 0 on console(), and ends the run through the finish step.
#ifndef EDITOR_EDITOR_RUN_H_
#define EDITOR_EDITOR_RUN_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/config.h"
#include "platform/console.h"

namespace kestrum {

// The error tags, set by the steps; the handler's message depends on them.
inline constexpr std::string_view kTagNoConfig = "No Config";
inline constexpr std::string_view kTagConfigurationError =
    "Configuration Error";
inline constexpr std::string_view kTagNoDataFile = "No Data File for LockOut";
inline constexpr std::string_view kTagNoUsersDat = "No Users.Dat";

// The fixed tail of the users path, appended to BbsDir as read.
inline constexpr std::string_view kUsersFileTail = "\\MWORK\\USERS.DAT";

struct Banner {
  std::string line1 = "Kestrum Version 1.0 by Brannock";
  std::string line2 = "Brannock's Drop Carrier Editor ";
  std::string notice = "Edits drop carrier records and locks out abusers.";
};

class EditorRun {
 public:
  explicit EditorRun(dos::Console& console) : console_(&console) {}
  EditorRun(const EditorRun&) = delete;
  EditorRun& operator=(const EditorRun&) = delete;

  // The console that the modes and the error handler print on: the line-mode
  // console the run began with, or the one a mode installed with UseConsole.
  dos::Console& console() { return *console_; }

  // Makes `console` the run's console from now until the run ends. The run
  // owns it and destroys it in the finish step, after the error handler has
  // printed its message on it (where the cursor stands, inside the band in
  // force). The browser installs its full-screen console this way; the
  // terminal modes it holds are restored when it is destroyed.
  template <typename C>
  C& UseConsole(std::unique_ptr<C> console) {
    C& installed = *console;
    owned_console_ = std::move(console);
    console_ = &installed;
    return installed;
  }

  // The error tag in force; empty until the first step sets one. It is never
  // cleared, only replaced by the next step's tag.
  const std::string& error_tag() const { return error_tag_; }
  void SetErrorTag(std::string_view tag) { error_tag_ = tag; }

  Banner banner;
  int label_colour = dos::kBrightGreen;   // browser field labels
  int value_colour = dos::kBrightWhite;   // browser field values

  // Command word 1 as shown (upper-cased) and as typed (for opening), and
  // command word 2 as shown.
  std::string config_name_shown;
  std::string config_name_typed;
  std::string mode_word;

  // The 15 configuration lines as read, except line 13 (DataFile), trimmed.
  bbs::Config config;
  // DataFile, trimmed: the DOS path that both modes open and messages show.
  std::string data_file;
  // BbsDir as read + "\MWORK\USERS.DAT": the DOS path of the BBS user file.
  std::string users_path;

 private:
  // Destroyed after console_ stops being used, i.e. with the run.
  std::unique_ptr<dos::Console> owned_console_;
  dos::Console* console_;
  std::string error_tag_;
};

}  // namespace kestrum

#endif  // EDITOR_EDITOR_RUN_H_
