// Drives kestrum's browser on a pseudo-terminal and measures what it sends:
// the bytes and the wall time of each frame, from the key (or the resize) to
// the frame's last byte (the renderer ends every frame by showing the
// cursor). A benchmark helper, not a test: nothing is asserted.
//
//   browser_pty_driver KESTRUM CONFIG PAGES
//
// Runs `KESTRUM CONFIG` on an 80x25 pseudo-terminal, waits for the first
// screen, presses PgDn PAGES times, opens the list (L), presses PgDn and Down
// PAGES times each in it and leaves it (ESC), then makes the window 60x20 and
// 80x25 again, and presses Ctrl-L; prints one line per kind of frame.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kFrameEnd = "\x1b[?25h";

int g_master = -1;

struct Frame {
  size_t bytes = 0;
  double millis = 0;
};

void SetSize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(g_master, TIOCSWINSZ, &size);
}

// Reads from the terminal until `end` has arrived (or 5 s without a byte);
// returns everything read.
std::string ReadUntil(const std::string& end) {
  std::string out;
  char buffer[65536];
  for (;;) {
    pollfd entry{g_master, POLLIN, 0};
    if (poll(&entry, 1, 5000) <= 0) {
      std::fprintf(stderr, "no frame end after %zu bytes\n", out.size());
      exit(1);
    }
    ssize_t n = read(g_master, buffer, sizeof buffer);
    if (n <= 0) {
      std::fprintf(stderr, "the terminal closed\n");
      exit(1);
    }
    out.append(buffer, static_cast<size_t>(n));
    if (out.find(end) != std::string::npos) return out;
  }
}

// Does `act` and measures the frame it brings.
template <typename Act>
Frame Measure(Act act, const std::string& end = kFrameEnd) {
  Clock::time_point start = Clock::now();
  act();
  std::string out = ReadUntil(end);
  Frame frame;
  frame.bytes = out.size();
  frame.millis =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return frame;
}

void Type(const std::string& bytes) {
  if (write(g_master, bytes.data(), bytes.size()) !=
      static_cast<ssize_t>(bytes.size())) {
    std::perror("write");
    exit(1);
  }
}

void Report(const char* what, std::vector<Frame> frames) {
  std::vector<double> times;
  size_t bytes = 0, most = 0;
  for (const Frame& frame : frames) {
    times.push_back(frame.millis);
    bytes += frame.bytes;
    most = std::max(most, frame.bytes);
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "%-28s %5zu frames  bytes: mean %6zu max %6zu  ms: median %7.3f "
      "p95 %7.3f max %7.3f\n",
      what, frames.size(), bytes / frames.size(), most, times[times.size() / 2],
      times[(times.size() * 95) / 100], times.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s KESTRUM CONFIG PAGES\n", argv[0]);
    return 2;
  }
  const int pages = std::atoi(argv[3]);
  g_master = posix_openpt(O_RDWR | O_NOCTTY);
  if (g_master < 0 || grantpt(g_master) != 0 || unlockpt(g_master) != 0) {
    std::perror("posix_openpt");
    return 1;
  }
  SetSize(80, 25);
  const char* slave_name = ptsname(g_master);
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int slave = open(slave_name, O_RDWR);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    execl(argv[1], argv[1], argv[2], static_cast<char*>(nullptr));
    _exit(127);
  }

  // From the start of the program to its first screen.
  Frame first = Measure([] {});

  std::vector<Frame> pgdn;
  for (int i = 0; i < pages; ++i) {
    pgdn.push_back(Measure([] { Type("\x1b[6~"); }));
  }

  // The list: opening it reads every drop record and sorts them; a page
  // reads its records and looks their users up; Down only moves the bar.
  Frame list = Measure([] { Type("l"); });
  std::vector<Frame> list_pgdn, list_down;
  for (int i = 0; i < pages; ++i) {
    list_pgdn.push_back(Measure([] { Type("\x1b[6~"); }));
  }
  for (int i = 0; i < pages; ++i) {
    list_down.push_back(Measure([] { Type("\x1b[B"); }));
  }
  Frame back = Measure([] { Type("\x1b"); });

  std::vector<Frame> small, resized, redrawn;
  for (int i = 0; i < 20; ++i) {
    small.push_back(Measure([] { SetSize(60, 20); }, "it is 60x20."));
    resized.push_back(Measure([] { SetSize(80, 25); }));
    redrawn.push_back(Measure([] { Type("\x0c"); }));
  }

  Type("\x1b");
  int status = 0;
  // Drain until the program ends.
  char buffer[4096];
  for (;;) {
    pollfd entry{g_master, POLLIN, 0};
    if (poll(&entry, 1, 2000) <= 0) break;
    if (read(g_master, buffer, sizeof buffer) <= 0) break;
  }
  waitpid(child, &status, 0);

  Report("first screen", {first});
  Report("PgDn", pgdn);
  Report("list opened (L)", {list});
  Report("list PgDn", list_pgdn);
  Report("list Down", list_down);
  Report("back from the list (ESC)", {back});
  Report("window to 60x20 (note)", small);
  Report("full redraw after resize", resized);
  Report("full redraw by Ctrl-L", redrawn);
  return 0;
}
