// synth's window title: set while the run lasts, and given back to the
// terminal when it ends, also when a signal ends or stops the process first.
#pragma once

#include <signal.h>

#include <cstdio>
#include <iterator>

// The signals that end the process (and the faults) while our title is up:
// each gives the terminal its own title back before the process ends the way
// the signal asks. A signal ignored when synth started stays ignored.
inline constexpr int kTitleEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM,
                                              SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
                                              SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT};

inline constexpr int kTitleStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Sets the title while it lives, and gives the terminal its own back when it
// ends, or when a signal ends the process first. One at a time: the signal
// handlers share one descriptor.
class WindowTitle {
 public:
  explicit WindowTitle(std::FILE* out);
  ~WindowTitle();
  WindowTitle(const WindowTitle&) = delete;
  WindowTitle& operator=(const WindowTitle&) = delete;

 private:
  std::FILE* out_;
  struct sigaction saved_[std::size(kTitleEndingSignals)];
  struct sigaction saved_stops_[std::size(kTitleStopSignals)];
};
