// Kestrum's command words: the command tail split into words.
#ifndef EDITOR_COMMAND_WORDS_H_
#define EDITOR_COMMAND_WORDS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrum {

inline constexpr int kCommandWordSlots = 15;

struct CommandWords {
  // Slot n (1 to 15); empty when no word was put there or n is out of range.
  const std::string& Slot(int n) const;

  std::array<std::string, kCommandWordSlots> slots;  // slot n at index n - 1
  int16_t count = 0;                                 // words found
};

// SplitCommandTail: words are runs of characters other than space (32) and
// tab (9); the separators before, between and after them are dropped, and no
// other character means anything (quotes and slashes are ordinary). Slots 1
// to `word_limit` are filled in order; at the first character of a word past
// the limit the splitting stops and the rest of the tail is ignored. A limit
// above 15 is taken as 15, one below 1 yields no word.
CommandWords SplitCommandTail(std::string_view tail, int16_t word_limit);

}  // namespace kestrum

#endif  // EDITOR_COMMAND_WORDS_H_
