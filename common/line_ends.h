// What a sysop is told of a text file that reads shorter than it should: how
// many lines it has, and whether its lines end the Unix way, which the line
// reader (common/line_reader.h) takes for no line end at all.
#ifndef COMMON_LINE_ENDS_H_
#define COMMON_LINE_ENDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "platform/shared_file.h"

namespace bbs {

enum class LineEnds {
  kNone,            // neither CR nor LF
  kCarriageReturn,  // a CR somewhere: DOS line ends (CR or CR LF)
  kLineFeedOnly,    // LFs and no CR: Unix line ends, read as one line
};

// The line ends of `bytes` up to its first Ctrl-Z.
LineEnds LineEndsOf(std::string_view bytes);

// The line ends of the whole of `file` (up to its first Ctrl-Z), read in
// blocks from its start; its position is left as it was.
LineEnds LineEndsOf(const dos::SharedFile& file);

// The hint for a file of kLineFeedOnly.
inline constexpr std::string_view kLineFeedOnlyHint =
    "line ends are LF only (Unix); the file must use CR LF";

// The lines that `reader` has left, read to the end.
int64_t CountLines(LineReader& reader);

// "the file has 2 lines; tolvane needs 14": what a file of `has` lines is
// told when `program` reads `needs`.
std::string TooFewLinesText(int64_t has, int64_t needs,
                            std::string_view program);

// Why `file` is too short for `program`, which reads `needs` lines: how many
// lines the whole file has (read afresh from its start; its position is left
// as it was), and the hint when its line ends are LF only.
std::string TooFewLinesReason(const dos::SharedFile& file, int64_t needs,
                              std::string_view program);

}  // namespace bbs

#endif  // COMMON_LINE_ENDS_H_
