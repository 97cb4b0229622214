// A keyboard that types a script: for tests of code that reads keys.
#ifndef TESTS_SUPPORT_SCRIPTED_KEYBOARD_H_
#define TESTS_SUPPORT_SCRIPTED_KEYBOARD_H_

#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "terminal/keyboard.h"

namespace testing_support {

// Gives the keys it was given, in order. Reading past the end of the script
// throws ScriptEnded, so a test that expected its code to stop sooner fails
// instead of hanging.
class ScriptedKeyboard : public term::Keyboard {
 public:
  struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the key script has ended") {}
  };

  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::vector<std::string> keys)
      : keys_(keys.begin(), keys.end()) {}

  // Adds `keys`, one ordinary key per character.
  void Type(std::string_view text) {
    for (char c : text) keys_.emplace_back(1, c);
  }
  // Adds one key (an extended key is "\0" + scan code).
  void Press(std::string key) { keys_.push_back(std::move(key)); }

  std::string PollKey() override {
    if (keys_.empty()) return {};
    return Next();
  }
  std::string ReadKey() override {
    if (before_read) before_read(keys_read_);
    if (keys_.empty()) throw ScriptEnded();
    ++keys_read_;
    return Next();
  }
  void Pause(std::chrono::milliseconds duration) override {
    if (before_pause) before_pause();
    paused_ += duration;
  }

  // Called at each ReadKey, before the key is taken, with the number of keys
  // read so far: a test looks at the screen or changes files there.
  std::function<void(size_t keys_read)> before_read;
  // Called at each Pause, before the time passes: a test reads a message
  // that stands only for the pause.
  std::function<void()> before_pause;

  size_t keys_left() const { return keys_.size(); }
  std::chrono::milliseconds paused() const { return paused_; }

 private:
  std::string Next() {
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }

  std::deque<std::string> keys_;
  std::chrono::milliseconds paused_{0};
  size_t keys_read_ = 0;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SCRIPTED_KEYBOARD_H_
