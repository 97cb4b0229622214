// Carrier-loss detection in the BBS callers log.
//
// The BBS writes one entry for each call into MWORK\CALLERS.LOG. Entries are
// separated by separator lines: exactly forty asterisks, nothing before or
// after them, not even spaces. The entry of a call that lost its carrier
// holds a line that, with the spaces (not tabs) at both ends removed, is
// exactly "Loss of carrier detected!" (letter case counts). What else an
// entry holds is the BBS's business.
//
// The file is read as text lines (common/line_reader.h): one scan of its
// bytes counts the separator lines and finds where the last entry begins;
// the lines from there are searched for the marker. Both stream the file,
// so a log of any size costs no memory.
#ifndef NOTIFIER_CALLERS_LOG_H_
#define NOTIFIER_CALLERS_LOG_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "platform/dos_path.h"

namespace tolvane {

enum class CarrierLoss { kNotDetected, kDetected };

// Whether one line, fed in pieces, is the carrier-loss marker; in constant
// memory, so the spaces around the marker may be as many as they come.
class MarkerLine {
 public:
  void Add(std::string_view piece);
  bool IsMarker() const { return state_ == State::kTrailing; }

 private:
  enum class State { kLeading, kMatching, kTrailing, kNo };

  State state_ = State::kLeading;
  size_t matched_ = 0;
};

// What the scan learns: the number of separator lines, and the offset of the
// line after the last of them (the offset the scan started at when there is
// none), just as reading the file line by line would give them.
struct SeparatorCount {
  int64_t count = 0;
  int64_t last_entry_offset = 0;
};

// How the scan looks at the bytes of each read for zero bytes, Ctrl-Zs and
// asterisks: with the processor's 32-byte compares (AVX2, on x86-64
// processors that have them) or a word at a time, anywhere. Both give the
// same results; the wide look is the faster.
enum class BlockLook { kPortable, kWide };
bool Available(BlockLook look);
BlockLook FastestBlockLook();  // the wide look where it is available

// Reads `bytes` to their end, or to their first Ctrl-Z, and counts their
// separator lines. `start` is the file offset of the first byte, where a
// line begins; the offsets given are file offsets.
SeparatorCount CountSeparators(bbs::ByteSource& bytes, int64_t start = 0,
                               BlockLook look = FastestBlockLook());

// Reads `bytes` until `separators` separator lines have been met and gives
// the offset of the line after the last of them (`start` for 0). Fails
// (dos::Failure) when the text ends first.
int64_t FindLastEntry(bbs::ByteSource& bytes, int64_t separators,
                      int64_t start = 0, BlockLook look = FastestBlockLook());

// Reads lines until one is the carrier-loss marker (kDetected) or the file
// ends (kNotDetected). Lines after the marker are not read.
CarrierLoss SearchEntry(bbs::LineReader& reader);

// The callers log `path`, opened twice: the first opening
// counts the separators; the second starts right at the last entry when the
// file is provably unchanged since (the same file, size and change times),
// and otherwise reads past as many separators as the first counted. Fails
// (dos::Failure) when the file cannot be opened or has fewer separators the
// second time.
CarrierLoss ScanCallersLog(const dos::DosPath& path);

}  // namespace tolvane

#endif  // NOTIFIER_CALLERS_LOG_H_
