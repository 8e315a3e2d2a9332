// Sending stderr to /dev/null for a while, and back: what libraries print
// there (ALSA, JACK, SDL's drivers) must not land in a picture on the
// terminal or among the program's own lines.
#pragma once

#include <fcntl.h>
#include <unistd.h>

// Points descriptor 2 at /dev/null and returns a close-on-exec copy of what it
// was (a descriptor of 3 or more), or -1 when stderr was left as it was.
// /dev/null takes descriptor 2 by dup2, in one step, so another thread never
// finds it closed. Where the open-files limit (ulimit -n) leaves room for the
// copy but not for /dev/null as well, a caller with no other threads may let
// stderr be closed first and /dev/null opened into its place, the lowest free
// number: one descriptor more than the process had is then all this takes.
inline int divert_stderr_to_null(bool no_other_threads) {
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return -1;
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDERR_FILENO);
    ::close(null);
    return saved;
  }
  if (no_other_threads) {
    ::close(STDERR_FILENO);
    null = ::open("/dev/null", O_WRONLY);
    if (null == STDERR_FILENO) return saved;
    if (null >= 0) ::close(null);
    ::dup2(saved, STDERR_FILENO);
  }
  ::close(saved);
  return -1;
}

// Points descriptor 2 back at what saved holds (nothing when it is -1); the
// copy stays open, so this may run more than once. Async-signal-safe.
inline void give_stderr_back(int saved) {
  if (saved >= 0) ::dup2(saved, STDERR_FILENO);
}

// Stderr sent to /dev/null for as long as the object lives.
class QuietStderr {
 public:
  QuietStderr() : saved_(divert_stderr_to_null(false)) {}
  ~QuietStderr() {
    if (saved_ < 0) return;
    give_stderr_back(saved_);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};
