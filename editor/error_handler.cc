/*
 * Turns the error tag in force into a message and prints it in bright red.
 */
#include "editor/error_handler.h"

namespace kestrum {

std::string ErrorMessage(const EditorRun& run) {
  const std::string& tag = run.error_tag();
  if (tag == kTagNoConfig) return "File Not Found - " + run.config_name_shown;
  if (tag == kTagConfigurationError) return "Error in Configuration File!";
  if (tag == kTagNoDataFile) return "File Not Found - " + run.data_file;
  if (tag == kTagNoUsersDat) return "File Not Found - " + run.users_path;
  // An empty tag ends here too, when a run fails before its first step set one.
  return "Unknown Error! Please contact Halvorsk for further assistance.";
}

void ShowErrorMessage(EditorRun& run) noexcept {
  // An exception that left a noexcept function would end the program through std::terminate.
  try {
    dos::Console& console = run.console();
    console.SetColour(dos::kBrightRed, dos::kBlack);
    console.PrintLine(ErrorMessage(run));
  } catch (...) {
    // Out of memory while building the message: nothing more can be shown.
  }
}

}  // namespace kestrum
