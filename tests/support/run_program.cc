/*
 * Starts a program with a chosen environment, folder and set of closed descriptors, and collects
 * its output and exit code. RunProgram builds the argument and environment arrays, spawns the
 * child with its output on two pipes, lets Drain read both to their end and only then waits for
 * the exit status. Waiting first could hang, because a child that fills a pipe blocks until
 * someone reads it.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {
namespace {

// Reads both pipes together, so a child blocked on a full error pipe is not left waiting while the
// output pipe is read. Closes both descriptors.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    // A failed poll, for instance one interrupted by a signal, is tried again.
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe is no longer watched while the
        // other goes on.
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
    }
  }
}

}  // namespace

std::vector<std::string> EnvironmentWith(
    const std::map<std::string, std::string>& extra, bool preloading) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq != std::string::npos)
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Comes after the inherited variables, so a value in extra replaces one of the same name.
  for (const auto& [name, value] : extra) env[name] = value;
  // A preloaded library (faketime, the fault injector) comes before a
  // sanitizer runtime in the load order, which the runtime must be told to
  // accept.
  if (env.count("LD_PRELOAD") != 0 || preloading) {
    std::string& asan = env["ASAN_OPTIONS"];
    // Options already present are kept: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0", and a setting for this option is left as it is.
    if (asan.find("verify_asan_link_order") == std::string::npos) {
      asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    }
  }
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  return strings;
}

std::string FaketimeLibrary() {
  for (const char* path :
       {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
        "/usr/lib/faketime/libfaketime.so.1"}) {
    if (access(path, R_OK) == 0) return path;
  }
  return "";
}

bool HaveFaketime() { return !FaketimeLibrary().empty(); }

ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const RunOptions& options) {
  std::vector<std::string> argv_strings;
  argv_strings.push_back(program);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_strings, which must not change from here until the spawn.
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The clock is set by preloading libfaketime itself rather than through
  // the faketime command, whose named semaphore (one per process id) can
  // collide when many runs start at once.
  std::map<std::string, std::string> env = options.env;
  if (!options.faketime.empty()) {
    std::string& preload = env["LD_PRELOAD"];
    preload += (preload.empty() ? "" : ":") + FaketimeLibrary();
    // With "@" the clock starts at the given time and runs on, rather than standing still.
    env["FAKETIME"] = "@" + options.faketime;
  }
  std::vector<std::string> env_strings = EnvironmentWith(env, false);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these descriptors out of the started program, which gets only the copies
  // that dup2 makes as 1 and 2.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  auto closed = [&options](int fd) {
    return std::find(options.closed.begin(), options.closed.end(), fd) !=
           options.closed.end();
  };
  if (closed(0)) {
    posix_spawn_file_actions_addclose(&actions, 0);
  } else {
    // Reading standard input gives end of file at once, so a program cannot wait for the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  for (int fd : {1, 2}) {
    if (closed(fd)) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      posix_spawn_file_actions_adddup2(&actions,
                                       fd == 1 ? out_pipe[1] : err_pipe[1], fd);
    }
  }
  if (!options.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  }
  pid_t pid = -1;
  int rc =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must go before Drain, which would otherwise never see the end of
  // either pipe.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramRun run;
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    // posix_spawnp returns the error number itself instead of setting errno.
    run.err = std::string("spawn failed: ") + std::strerror(rc);
    return run;
  }
  Drain(out_pipe[0], err_pipe[0], run.out, run.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A program ended by a signal has no exit status and is reported as -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace testing_support
