/*
 * Prints one bright white line on the run's console.
 */
#include "editor/browser.h"

namespace kestrum {

void BrowseDropFile(EditorRun& run) {
  run.console().SetColour(dos::kBrightWhite, dos::kBlack);
  run.console().PrintLine("The record browser is not there yet.");
}

}  // namespace kestrum
