/*
 * Confines key prompts to their band, holds messages on screen briefly, and trims a record's
 * DropTime.
 */
#include "editor/browser/browser_state.h"

#include "platform/base/text.h"

namespace kestrum {

void BeginPromptKey(Browser& browser) {
  browser.screen.SetBand(kPromptBandTop, kPromptBandBottom);
}

void ShowMessage(Browser& browser, std::string_view message) {
  browser.screen.Print(message);
  browser.keyboard.Pause(kMessagePause);
}

// Changes its by-value copy, so the caller must use the result.
bbs::DropRecord WithTrimmedDropTime(bbs::DropRecord record) {
  record.SetDropTime(base::TrimView(record.DropTime()));
  return record;
}

}  // namespace kestrum
