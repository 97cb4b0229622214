// A tmux server of a test's own, to run a full-screen program in a pane of a
// chosen size, press keys in it and read the pane back, with its colours.
#ifndef TESTS_SUPPORT_TMUX_PANE_H_
#define TESTS_SUPPORT_TMUX_PANE_H_

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

using Rows = std::vector<std::string>;

inline bool HaveTmux() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

inline std::string RightTrimmed(std::string text) {
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

// One tmux server of our own (its own socket), killed at the end.
class Tmux {
 public:
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  Tmux() {
    static std::atomic<int> next{0};
    socket_ = "kestrum-pane-" + std::to_string(getpid()) + "-" +
              std::to_string(next++);
  }
  ~Tmux() {
    Command({"kill-server"});
    if (!socket_path_.empty()) std::filesystem::remove(socket_path_);
  }

  // Starts `shell_command` in a pane of `columns` x `rows`.
  bool Start(const std::string& shell_command,
             const std::map<std::string, std::string>& env, int columns = 80,
             int rows = 25) {
    std::vector<std::string> args = {"new-session", "-d",
                                     "-x",          std::to_string(columns),
                                     "-y",          std::to_string(rows)};
    for (const auto& [name, value] : env) {
      args.push_back("-e");
      args.push_back(name + "=" + value);
    }
    args.push_back(shell_command);
    if (Command(args).exit_code != 0) return false;
    socket_path_ =
        RightTrimmed(Command({"display-message", "-p", "#{socket_path}"}).out);
    return true;
  }

  // Gives the window a new size; the program in the pane gets SIGWINCH.
  void Resize(int columns, int rows) {
    Command({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y",
             std::to_string(rows)});
  }
  // The terminal device of the pane.
  std::string PaneTty() {
    return RightTrimmed(
        Command({"display-message", "-p", "-t", "0", "#{pane_tty}"}).out);
  }

  // The cursor's row and column, counted from 1.
  std::pair<int, int> Cursor() {
    std::istringstream at(
        Command({"display-message", "-p", "-t", "0", "#{cursor_y} #{cursor_x}"})
            .out);
    int row = -1;
    int column = -1;
    at >> row >> column;
    return {row + 1, column + 1};
  }

  // Presses keys by tmux's names ("PgDn", "Escape", "Enter", "C-c", "a").
  void Keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"send-keys", "-t", "0"};
    args.insert(args.end(), names.begin(), names.end());
    Command(args);
  }
  // Types `text` literally.
  void Type(const std::string& text) {
    Command({"send-keys", "-t", "0", "-l", "--", text});
  }

  // The 25 rows of the pane, trailing spaces removed.
  Rows Screen() {
    Rows rows;
    std::istringstream lines(Command({"capture-pane", "-p", "-t", "0"}).out);
    for (std::string line; std::getline(lines, line);) {
      rows.push_back(RightTrimmed(line));
    }
    return rows;
  }
  // The pane with its colours (capture-pane -e).
  std::string ColouredScreen() {
    return Command({"capture-pane", "-p", "-e", "-t", "0"}).out;
  }

  // Waits (up to 30 s, for a loaded machine) until `done` holds for the screen;
  // the last screen seen is left in `last`.
  bool WaitFor(const std::function<bool(const Rows&)>& done, Rows* last) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      *last = Screen();
      if (done(*last)) return true;
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }

 private:
  ProgramRun Command(std::vector<std::string> args) {
    args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
    return RunProgram("tmux", args);
  }

  std::string socket_;
  std::string socket_path_;
};

// The colours of a cell of a capture-pane -e text: foreground SGR 30-37,
// 90-97 or 39 for the terminal's own; background 40-47, 100-107 or 49.
struct CellColours {
  int foreground = 39;
  int background = 49;
  bool operator==(const CellColours&) const = default;
};

// The colours of each cell of a capture-pane -e text, row by row.
inline std::vector<std::vector<CellColours>> Colours(
    const std::string& coloured) {
  std::vector<std::vector<CellColours>> rows(1);
  CellColours colours;
  for (size_t i = 0; i < coloured.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(coloured[i]);
    if (c == 0x1b && i + 1 < coloured.size() && coloured[i + 1] == '[') {
      size_t end = coloured.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (coloured[end] == 'm') {
        std::istringstream params(coloured.substr(i + 2, end - i - 2));
        for (std::string param; std::getline(params, param, ';');) {
          int code = param.empty() ? 0 : std::stoi(param);
          if (code == 0) colours = CellColours{};
          if (code == 39 || (code >= 30 && code <= 37) ||
              (code >= 90 && code <= 97)) {
            colours.foreground = code;
          }
          if (code == 49 || (code >= 40 && code <= 47) ||
              (code >= 100 && code <= 107)) {
            colours.background = code;
          }
        }
      }
      i = end;
    } else if (c == '\n') {
      rows.emplace_back();
    } else if ((c & 0xc0) != 0x80) {
      rows.back().push_back(colours);
    }
  }
  return rows;
}

// The foreground colour of each cell of a capture-pane -e text, row by row.
inline std::vector<std::vector<int>> Foregrounds(const std::string& coloured) {
  std::vector<std::vector<int>> rows;
  for (const auto& row : Colours(coloured)) {
    rows.emplace_back();
    for (const CellColours& cell : row) rows.back().push_back(cell.foreground);
  }
  return rows;
}

// The foreground of the cell at `row`, `column` (from 1); 0 when the
// capture does not reach it.
inline int ForegroundAt(const std::vector<std::vector<int>>& cells, size_t row,
                        size_t column) {
  if (row > cells.size() || column > cells[row - 1].size()) return 0;
  return cells[row - 1][column - 1];
}

inline bool RowIs(const Rows& rows, size_t row, const std::string& text) {
  return rows.size() >= row && rows[row - 1] == text;
}
inline bool Contains(const Rows& rows, const std::string& text) {
  for (const std::string& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

inline std::string Joined(const Rows& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Whether `rows` hold the output of `stty -a` for a terminal in its normal
// mode: canonical input and echo on.
inline bool SaneStty(const Rows& rows) {
  std::istringstream words(Joined(rows));
  bool icanon = false, echo = false;
  for (std::string word; words >> word;) {
    if (word == "-icanon" || word == "-echo") return false;
    if (word == "icanon") icanon = true;
    if (word == "echo") echo = true;
  }
  return icanon && echo;
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_TMUX_PANE_H_
