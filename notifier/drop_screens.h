// The drop screens: the sysop's prepared texts appended to the caller's
// personal display files, so that the BBS shows them at the next logon.
//
//   kind  source (configuration line)   target
//   ANSI  AnsiScreenFile (3)            BbsDir\DISPLAY\<number>.ANS
//   ASCII AsciiScreenFile (4)           BbsDir\DISPLAY\<number>.BBS
//   RIP   RipScreenFile (5), RIP=YES    BbsDir\DISPLAY\<number>.RIP
//
// <number> is the caller number of TRIBBS.SYS trimmed of spaces. The source
// is read as text lines (common/line_reader.h) and each line is written to
// the target followed by CR LF: the text up to the first Ctrl-Z, without zero
// bytes, every line end as CR LF, and a CR LF after the last line too. The
// target is appended to by the Ctrl-Z rule of platform/append_file.h, all or
// nothing.
#ifndef NOTIFIER_DROP_SCREENS_H_
#define NOTIFIER_DROP_SCREENS_H_

#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "platform/shared_file.h"

namespace tolvane {

// Whether a trimmed caller number names a file inside the DISPLAY directory:
// not empty, not "." or "..", and without "\", "/" or ":".
bool CallerNumberIsPlain(std::string_view number);

// Copies the text lines of `source` to `target` (anything with
// Write(std::string_view)), each followed by CR LF, in pieces.
template <typename Target>
void CopyDropScreen(bbs::LineReader& source, Target& target) {
  while (!source.AtEnd()) {
    source.ReadLine([&target](std::string_view piece) { target.Write(piece); });
    target.Write("\r\n");
  }
}

// Appends the drop screen `source_path` to the display file `target_path`. The
// source is opened first, so a missing source leaves the target untouched, not
// even created. A source that is the target itself is refused. The target's
// lock is waited for as `patience` says. Fails (dos::Failure) with the target
// as it was.
void SendDropScreen(const dos::DosPath& source_path,
                    const dos::DosPath& target_path,
                    const dos::LockPatience& patience);

}  // namespace tolvane

#endif  // NOTIFIER_DROP_SCREENS_H_
