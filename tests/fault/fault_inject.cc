// A fault injector for tests, loaded with LD_PRELOAD: the Nth call of one file
// operation fails with a chosen errno, or (FAULT_MODE=short) transfers only
// part of its bytes. Never linked into the programs.
//
//   FAULT_OP          open (also open64, openat, openat64), read, pread (also
//                     pread64), write, pwrite (also pwrite64), rename (the
//                     new name is its path), lseek, close,
//                     fcntl (F_SETLK, F_SETLKW, F_OFD_SETLK and
//                     F_OFD_SETLKW taking a lock only),
//                     ftruncate, fstat
//   FAULT_NTH         the first call that fails, counting from 1 the calls of
//                     FAULT_OP that match FAULT_PATH_PREFIX (default 1)
//   FAULT_COUNT       how many calls fail from there on (default 1; 0: all)
//   FAULT_ERRNO       ENOSPC, EIO, EINTR, EACCES, ENOENT, EROFS, EDQUOT,
//                     ENOLCK, EBADF, EFBIG, EAGAIN, EPIPE or a number
//                     (default EIO)
//   FAULT_MODE        fail (default); short: a read or write of more than
//                     one byte transfers half its bytes (at least one);
//                     short_then_fail: the Nth call is short and the next
//                     call fails, as a disk that fills in mid-write;
//                     stop (pwrite and rename only): the Nth call is made
//                     and the process then stops itself (SIGSTOP) before
//                     the call returns, for a test to kill it there
//   FAULT_PROCESS     parent: count only the calls of the process that
//                     loaded the library; child: only those of the processes
//                     it forks (each counts from 1); default: all
//   FAULT_PATH_PREFIX count only calls on paths that begin with it, and on
//                     descriptors opened on such paths (default: every call)
//   FAULT_TRACE       a file to which every counted call is appended as
//                     "op number path"
//   FAULT_WRITE_LOG   a file to which every pwrite on a descriptor that
//                     matches FAULT_PATH_PREFIX is appended as "start end
//                     offset size": the CLOCK_MONOTONIC times in
//                     nanoseconds just before and just after the call
//
// Each injected fault is reported on standard error as one line
// "fault_inject: fired <op> #<n> <path>", so a test can tell that it hit.
// A close that is made to fail with EINTR still closes the descriptor, as
// Linux does.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

constexpr int kMaxFd = 4096;

struct Settings {
  bool loaded = false;
  std::string op;
  long nth = 1;
  long count = 1;
  int error = EIO;
  bool short_mode = false;
  bool short_then_fail = false;
  bool stop_mode = false;
  std::string process;  // "parent", "child" or empty
  std::string prefix;
  int trace_fd = -1;
  int write_log_fd = -1;
};

Settings& settings() {
  static Settings s;
  return s;
}

// The process that loaded the library; its forks are the children.
const pid_t loader = getpid();

std::string fd_paths[kMaxFd];
bool fd_tracked[kMaxFd];
std::atomic<long> calls{0};
thread_local bool inside = false;  // our own calls pass straight through

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int ErrnoByName(const char* name) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EINTR", EINTR},
                {"EACCES", EACCES}, {"ENOENT", ENOENT}, {"EROFS", EROFS},
                {"EDQUOT", EDQUOT}, {"ENOLCK", ENOLCK}, {"EBADF", EBADF},
                {"EFBIG", EFBIG},   {"EAGAIN", EAGAIN}, {"EPIPE", EPIPE}};
  for (const auto& entry : kNames) {
    if (strcmp(entry.name, name) == 0) return entry.value;
  }
  int value = atoi(name);
  return value > 0 ? value : EIO;
}

std::string Normalise(std::string path) {
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr)
      path = std::string(cwd) + "/" + path;
  }
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

const Settings& Load() {
  Settings& s = settings();
  if (s.loaded) return s;
  s.loaded = true;
  if (const char* v = getenv("FAULT_OP")) s.op = v;
  if (const char* v = getenv("FAULT_NTH")) s.nth = atol(v);
  if (const char* v = getenv("FAULT_COUNT")) s.count = atol(v);
  if (const char* v = getenv("FAULT_ERRNO")) s.error = ErrnoByName(v);
  if (const char* v = getenv("FAULT_MODE")) {
    s.short_mode = strcmp(v, "short") == 0;
    s.short_then_fail = strcmp(v, "short_then_fail") == 0;
    s.stop_mode = strcmp(v, "stop") == 0;
  }
  if (const char* v = getenv("FAULT_PROCESS")) s.process = v;
  if (const char* v = getenv("FAULT_PATH_PREFIX")) s.prefix = Normalise(v);
  if (const char* v = getenv("FAULT_WRITE_LOG")) {
    inside = true;
    s.write_log_fd = Real<int (*)(const char*, int, ...)>("open")(
        v, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    inside = false;
  }
  if (const char* v = getenv("FAULT_TRACE")) {
    inside = true;
    s.trace_fd = Real<int (*)(const char*, int, ...)>("open")(
        v, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    inside = false;
  }
  return s;
}

bool PathMatches(const std::string& path) {
  const Settings& s = Load();
  return s.prefix.empty() || path.compare(0, s.prefix.size(), s.prefix) == 0;
}

bool FdMatches(int fd) {
  const Settings& s = Load();
  if (s.prefix.empty()) return true;
  return fd >= 0 && fd < kMaxFd && fd_tracked[fd];
}

const char* FdPath(int fd) {
  return fd >= 0 && fd < kMaxFd ? fd_paths[fd].c_str() : "?";
}

void Say(int fd, const std::string& text) {
  static auto real_write = Real<ssize_t (*)(int, const void*, size_t)>("write");
  inside = true;
  (void)real_write(fd, text.data(), text.size());
  inside = false;
}

enum class Action { kPass, kFail, kShort, kStop };

// Counts a call of `op` that matches and says what becomes of it.
Action Hit(const char* op, const char* path) {
  const Settings& s = Load();
  if (inside || s.op != op) return Action::kPass;
  const bool child = getpid() != loader;
  if ((s.process == "parent" && child) || (s.process == "child" && !child)) {
    return Action::kPass;
  }
  long n = ++calls;
  if (s.trace_fd >= 0) {
    Say(s.trace_fd,
        std::string(op) + " " + std::to_string(n) + " " + path + "\n");
  }
  Action action = Action::kPass;
  if (s.stop_mode) {
    if (n == s.nth) action = Action::kStop;
  } else if (s.short_then_fail) {
    if (n == s.nth) action = Action::kShort;
    if (n == s.nth + 1) action = Action::kFail;
  } else if (n >= s.nth && (s.count == 0 || n < s.nth + s.count)) {
    action = s.short_mode ? Action::kShort : Action::kFail;
  }
  if (action != Action::kPass && action != Action::kStop) {
    Say(2, std::string("fault_inject: fired ") + op + " #" + std::to_string(n) +
               " " + path + "\n");
  }
  return action;
}

// After the call that `action` came with: stops the process for kStop.
void StopIf(Action action, const char* op, const char* path) {
  if (action != Action::kStop) return;
  const int saved = errno;
  Say(2, std::string("fault_inject: stopped after ") + op + " " + path + "\n");
  raise(SIGSTOP);
  errno = saved;
}

size_t Shorter(size_t size) { return size > 1 ? size / 2 : size; }

void Track(int fd, const std::string& path) {
  if (fd < 0 || fd >= kMaxFd) return;
  fd_tracked[fd] = PathMatches(path);
  fd_paths[fd] = path;
}

int OpenCommon(const char* name, int dirfd, const char* path, int flags,
               mode_t mode) {
  std::string full = dirfd == AT_FDCWD || (path && path[0] == '/')
                         ? Normalise(path ? path : "")
                         : std::string(path ? path : "");
  if (PathMatches(full) && Hit("open", full.c_str()) == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  int fd;
  if (dirfd == AT_FDCWD && strcmp(name, "openat") != 0 &&
      strcmp(name, "openat64") != 0) {
    fd = Real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
  } else {
    fd = Real<int (*)(int, const char*, int, ...)>(name)(dirfd, path, flags,
                                                         mode);
  }
  if (fd >= 0) Track(fd, full);
  return fd;
}

mode_t ModeArg(int flags, va_list args) {
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(args, int));
  }
  return 0;
}

template <typename F, typename... A>
ssize_t Transfer(const char* op, const char* real_name, int fd, size_t size,
                 A... args) {
  static F real = Real<F>(real_name);
  Action action = FdMatches(fd) ? Hit(op, FdPath(fd)) : Action::kPass;
  if (action == Action::kShort) return real(fd, args..., Shorter(size));
  if (action == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  return real(fd, args..., size);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenCommon("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenCommon("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenCommon("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArg(flags, args);
  va_end(args);
  return OpenCommon("openat64", dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  return Transfer<ssize_t (*)(int, void*, size_t)>("read", "read", fd, size,
                                                   buffer);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  return Transfer<ssize_t (*)(int, const void*, size_t)>("write", "write", fd,
                                                         size, buffer);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  Action action = FdMatches(fd) ? Hit("pread", FdPath(fd)) : Action::kPass;
  if (action == Action::kShort) return real(fd, buffer, Shorter(size), offset);
  if (action == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  return real(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  return pread(fd, buffer, size, offset);
}

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  static auto real =
      Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const bool matches = FdMatches(fd);
  Action action = matches ? Hit("pwrite", FdPath(fd)) : Action::kPass;
  if (action == Action::kShort) return real(fd, buffer, Shorter(size), offset);
  if (action == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  const int log = matches && !inside ? Load().write_log_fd : -1;
  const long long start = log >= 0 ? MonotonicNs() : 0;
  const ssize_t written = real(fd, buffer, size, offset);
  StopIf(action, "pwrite", FdPath(fd));
  if (log >= 0) {
    const int saved = errno;
    const long long end = MonotonicNs();
    Say(log, std::to_string(start) + " " + std::to_string(end) + " " +
                 std::to_string(offset) + " " + std::to_string(size) + "\n");
    errno = saved;
  }
  return written;
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  return pwrite(fd, buffer, size, offset);
}

int rename(const char* from, const char* to) {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  const std::string path = Normalise(to ? to : "");
  const Action action =
      PathMatches(path) ? Hit("rename", path.c_str()) : Action::kPass;
  if (action == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  const int renamed = real(from, to);
  StopIf(action, "rename", path.c_str());
  return renamed;
}

off_t lseek(int fd, off_t offset, int whence) {
  static auto real = Real<off_t (*)(int, off_t, int)>("lseek");
  if (FdMatches(fd) && Hit("lseek", FdPath(fd)) == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  return real(fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) {
  return lseek(fd, offset, whence);
}

int close(int fd) {
  static auto real = Real<int (*)(int)>("close");
  bool matches = FdMatches(fd);
  const std::string path = FdPath(fd);
  if (fd >= 0 && fd < kMaxFd) fd_tracked[fd] = false;
  if (matches && Hit("close", path.c_str()) == Action::kFail) {
    // Linux releases the descriptor whatever close reports.
    real(fd);
    errno = Load().error;
    return -1;
  }
  return real(fd);
}

int fcntl(int fd, int cmd, ...) {
  static auto real = Real<int (*)(int, int, ...)>("fcntl");
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  const bool takes_lock =
      (cmd == F_SETLKW || cmd == F_SETLK || cmd == F_OFD_SETLKW ||
       cmd == F_OFD_SETLK) &&
      arg != nullptr &&
      static_cast<const struct flock*>(arg)->l_type != F_UNLCK;
  if (takes_lock && FdMatches(fd) &&
      Hit("fcntl", FdPath(fd)) == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  return real(fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  return fcntl(fd, cmd, arg);
}

int ftruncate(int fd, off_t length) {
  static auto real = Real<int (*)(int, off_t)>("ftruncate");
  if (FdMatches(fd) && Hit("ftruncate", FdPath(fd)) == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  return real(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int fstat(int fd, struct stat* st) {
  static auto real = Real<int (*)(int, struct stat*)>("fstat");
  if (FdMatches(fd) && Hit("fstat", FdPath(fd)) == Action::kFail) {
    errno = Load().error;
    return -1;
  }
  return real(fd, st);
}

int fstat64(int fd, struct stat64* st) {
  return fstat(fd, reinterpret_cast<struct stat*>(st));
}

}  // extern "C"
