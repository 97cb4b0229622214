#include "terminal/prompt_input.h"

#include <cmath>
#include <cstdlib>

#include "terminal/key_decoder.h"

namespace dos {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

int DigitValue(char c, int base) {
  int value = 99;
  if (IsDigit(c)) value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// The value of `item` when all of it is one number in VAL's notation.
std::optional<double> WholeNumber(std::string_view item) {
  if (item.empty()) return std::nullopt;
  if (item[0] == '&') {
    int base = 8;
    size_t pos = 1;
    if (pos < item.size() && (item[pos] == 'H' || item[pos] == 'h')) {
      base = 16;
      ++pos;
    } else if (pos < item.size() && (item[pos] == 'O' || item[pos] == 'o')) {
      ++pos;
    }
    if (pos == item.size()) return std::nullopt;
    double value = 0;
    for (; pos < item.size(); ++pos) {
      int digit = DigitValue(item[pos], base);
      if (digit < 0) return std::nullopt;
      value = value * base + digit;
    }
    return value;
  }
  std::string number;
  size_t pos = 0;
  if (item[pos] == '+' || item[pos] == '-') number += item[pos++];
  size_t digits = 0;
  while (pos < item.size() && IsDigit(item[pos])) {
    number += item[pos++];
    ++digits;
  }
  if (pos < item.size() && item[pos] == '.') {
    number += item[pos++];
    while (pos < item.size() && IsDigit(item[pos])) {
      number += item[pos++];
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (pos < item.size() && (item[pos] == 'E' || item[pos] == 'e' ||
                            item[pos] == 'D' || item[pos] == 'd')) {
    number += 'e';
    ++pos;
    if (pos < item.size() && (item[pos] == '+' || item[pos] == '-')) {
      number += item[pos++];
    }
    size_t exponent_digits = 0;
    while (pos < item.size() && IsDigit(item[pos])) {
      number += item[pos++];
      ++exponent_digits;
    }
    if (exponent_digits == 0) return std::nullopt;
  }
  if (pos != item.size()) return std::nullopt;
  return std::strtod(number.c_str(), nullptr);
}

// Reads one line typed at the cursor with echo, up to Enter, and ends it.
std::string ReadAnswerLine(Screen& screen, Keyboard& keyboard) {
  std::string line;
  for (;;) {
    std::string key = keyboard.ReadKey();
    if (key.size() != 1) continue;  // extended keys
    char c = key[0];
    if (c == kKeyEnter) break;
    if (c == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        screen.EraseBack();
      }
      continue;
    }
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != '\t') || byte == 127) continue;
    if (line.size() >= kAnswerLimit) continue;
    line += c;
    screen.Print(c == '\t' ? " " : key);
  }
  screen.NewLine();
  return line;
}

}  // namespace

std::optional<std::string> ParseTextAnswer(std::string_view line) {
  size_t pos = SkipBlanks(line, 0);
  if (pos < line.size() && line[pos] == '"') {
    size_t close = line.find('"', pos + 1);
    if (close == std::string_view::npos) {
      return std::string(line.substr(pos + 1));
    }
    std::string item(line.substr(pos + 1, close - pos - 1));
    for (size_t rest = close + 1; rest < line.size(); ++rest) {
      if (line[rest] != ' ' && line[rest] != '\t') return std::nullopt;
    }
    return item;
  }
  size_t end = line.find(',', pos);
  if (end != std::string_view::npos) return std::nullopt;
  std::string_view item = line.substr(pos);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return std::string(item);
}

NumberAnswer ParseNumberAnswer(std::string_view line) {
  size_t pos = SkipBlanks(line, 0);
  std::string_view item = line.substr(pos);
  while (!item.empty() && IsBlank(item.back())) item.remove_suffix(1);
  if (item.empty()) return {NumberVerdict::kNumber, 0};
  std::optional<double> value = WholeNumber(item);
  if (!value) return {NumberVerdict::kRefused, 0};
  double rounded = std::nearbyint(*value);  // the default mode: ties to even
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
    return {NumberVerdict::kOverflow, 0};
  }
  return {NumberVerdict::kNumber, static_cast<int16_t>(rounded)};
}

std::string InputText(Screen& screen, Keyboard& keyboard,
                      std::string_view prompt) {
  for (;;) {
    screen.Print(prompt);
    std::optional<std::string> item =
        ParseTextAnswer(ReadAnswerLine(screen, keyboard));
    if (item) return *item;
    screen.PrintLine("Redo from start");
  }
}

int16_t InputInteger(Screen& screen, Keyboard& keyboard,
                     std::string_view prompt) {
  for (;;) {
    screen.Print(prompt);
    NumberAnswer answer = ParseNumberAnswer(ReadAnswerLine(screen, keyboard));
    if (answer.verdict == NumberVerdict::kNumber) return answer.value;
    if (answer.verdict == NumberVerdict::kOverflow)
      screen.PrintLine("Overflow");
    screen.PrintLine("Redo from start");
  }
}

}  // namespace dos
