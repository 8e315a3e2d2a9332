#include "synth/window_title.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kTitle[] = "Synthe by Morvane for kestrel 2011";
constexpr char kTitleSet[] = "\033[22;0t\033]2;";  // keeps the terminal's title, then sets ours
constexpr char kTitleBack[] = "\033[23;0t";        // the terminal's own title, from its stack

// The one mutable global of synth, and why it must be one: a signal handler
// can reach nothing else. It is the descriptor the handlers write the
// terminal's own title back to while ours is up, -1 when none is; WindowTitle
// sets it and clears it.
volatile sig_atomic_t title_fd = -1;

void give_title_back(int sig) {
  const int saved_errno = errno;
  if (title_fd >= 0) (void)::write(title_fd, kTitleBack, sizeof kTitleBack - 1);
  title_fd = -1;
  ::raise(sig);  // the action was reset to the default when the handler ran
  errno = saved_errno;
}

// A stop (Ctrl-Z) while the title is up: the terminal gets its own title
// back while synth is stopped, and ours again when it continues.
void stop_without_title(int sig) {
  const int saved_errno = errno;
  const int fd = title_fd;
  if (fd >= 0) (void)::write(fd, kTitleBack, sizeof kTitleBack - 1);
  struct sigaction stop = {};
  struct sigaction ours = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(sig, &stop, &ours);
  ::raise(sig);  // stops here until continued
  ::sigaction(sig, &ours, nullptr);
  if (fd >= 0) {
    (void)::write(fd, kTitleSet, sizeof kTitleSet - 1);
    (void)::write(fd, kTitle, std::strlen(kTitle));
    (void)::write(fd, "\007", 1);
  }
  errno = saved_errno;
}

// Gives each of the signals the handler (saving what it had in saved), except
// a signal ignored when synth started, which stays ignored.
template <size_t N>
void take_over(const int (&signals)[N], void (*handler)(int), int flags,
               struct sigaction (&saved)[N]) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  for (size_t i = 0; i < N; ++i) {
    ::sigaction(signals[i], nullptr, &saved[i]);
    if (saved[i].sa_handler != SIG_IGN) ::sigaction(signals[i], &sa, nullptr);
  }
}

template <size_t N>
void give_back(const int (&signals)[N], const struct sigaction (&saved)[N]) {
  for (size_t i = 0; i < N; ++i) ::sigaction(signals[i], &saved[i], nullptr);
}

}  // namespace

WindowTitle::WindowTitle(std::FILE* out) : out_(out) {
  std::fprintf(out_, "%s%s\007", kTitleSet, kTitle);
  std::fflush(out_);
  title_fd = ::fileno(out_);
  take_over(kTitleEndingSignals, give_title_back, SA_RESETHAND | SA_NODEFER, saved_);
  // The stop raised inside the handler is delivered at once; a call it
  // interrupted (opening a pipe that waits for its reader) goes on afterwards.
  take_over(kTitleStopSignals, stop_without_title, SA_NODEFER | SA_RESTART, saved_stops_);
}

WindowTitle::~WindowTitle() {
  give_back(kTitleEndingSignals, saved_);
  give_back(kTitleStopSignals, saved_stops_);
  title_fd = -1;
  std::fputs(kTitleBack, out_);
  std::fflush(out_);
}
