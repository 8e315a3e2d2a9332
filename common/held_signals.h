// Signals held back (blocked) for as long as the object lives, on the calling
// thread; any that arrive meanwhile are delivered as soon as it ends.
// Async-signal-safe: it may be used inside a signal handler.
#pragma once

#include <signal.h>

#include <initializer_list>

class HeldSignals {
 public:
  explicit HeldSignals(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t saved_;
};
