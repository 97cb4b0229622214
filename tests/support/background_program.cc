/*
 * Spawns a child process with its output and error on two pipes and gathers both through one poll
 * loop, ReadSome, which WaitFor and Wait drive. Reading happens only inside those calls, so a
 * child that fills a pipe stalls until the test reads again. A descriptor of -1 means closed and a
 * pid_ of -1 means nothing to signal or reap, which is what lets the calls be repeated.
 */
#include "tests/support/background_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/run_program.h"

namespace testing_support {

BackgroundProgram::BackgroundProgram(
    const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once the vector is complete: growth would move the strings and leave
  // them dangling.
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = EnvironmentWith(env);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The program starts with no signal blocked, whatever the test's threads do.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  int error = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(),
                           envp.data());
  if (error != 0) {
    pid_ = -1;
    err_ = std::string("spawn failed: ") + std::strerror(error);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the pipes would never report end of file and Wait would
  // block for good.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool BackgroundProgram::ReadSome(int timeout_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A timeout counts as "still open", not as the end; poll skips entries whose descriptor is -1.
  if (poll(fds, 2, timeout_ms) <= 0) return true;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    int& fd = i == 0 ? out_fd_ : err_fd_;
    if (n <= 0) {
      close(fd);
      fd = -1;
      continue;
    }
    (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool BackgroundProgram::WaitFor(
    const std::function<bool(const BackgroundProgram&)>& done,
    std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done(*this)) {
    // Slices of 50 ms let the limit be checked even when the program prints nothing.
    if (std::chrono::steady_clock::now() >= end || !ReadSome(50)) {
      return done(*this);
    }
  }
  return true;
}

void BackgroundProgram::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int BackgroundProgram::Wait() {
  if (pid_ <= 0) return exit_code_;
  // Output is drained before waitpid, since a child blocked on a full pipe could never exit.
  while (ReadSome(-1)) {
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
  }
  // Forgetting the id keeps Signal and the destructor from hitting a later process that reuses it.
  pid_ = -1;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code_;
}

}  // namespace testing_support
