/*
 * Splits a command tail into words in a single pass and hands them out by slot number, counted
 * from 1.
 */
#include "editor/command_words.h"

#include <algorithm>

namespace kestrum {

const std::string& CommandWords::Slot(int n) const {
  // Static, since the caller gets a reference that must outlive this call.
  static const std::string kEmpty;
  if (n < 1 || n > kCommandWordSlots) return kEmpty;
  return slots[static_cast<size_t>(n) - 1];
}

CommandWords SplitCommandTail(std::string_view tail, int16_t word_limit) {
  const int limit = std::clamp<int>(word_limit, 0, kCommandWordSlots);
  CommandWords words;
  bool inside_word = false;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      inside_word = false;
      continue;
    }
    if (!inside_word) {
      // With a limit of 0 this stops before any slot is written, so the index below is never
      // negative.
      if (words.count == limit) break;
      ++words.count;
      inside_word = true;
    }
    words.slots[static_cast<size_t>(words.count) - 1] += c;
  }
  return words;
}

}  // namespace kestrum
