#!/usr/bin/env python3
"""Runs a command as the terminal's foreground job, as an interactive shell
does (a process group of its own, given the terminal), but waits through its
stops: a stopped job stays in the foreground until it is sent SIGCONT.

  foreground_job.py PIDFILE COMMAND [ARG...]

Writes the job's process id to PIDFILE and exits with its status (128 + the
signal when a signal ended it)."""
import os
import signal
import sys


def main():
    pid_file, command = sys.argv[1], sys.argv[2:]
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    child = os.fork()
    if child == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpgrp())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.execvp(command[0], command)
    try:
        os.setpgid(child, child)
    except OSError:
        pass  # the child has done it already
    with open(pid_file, "w") as out:
        out.write(f"{child}\n")
    _, status = os.waitpid(child, 0)
    os.tcsetpgrp(0, os.getpgrp())
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


if __name__ == "__main__":
    sys.exit(main())
