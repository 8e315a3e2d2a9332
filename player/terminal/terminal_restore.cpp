#include "player/terminal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "common/held_signals.h"
#include "common/stderr_to_null.h"

namespace {

// How long the restore waits for a terminal that takes no more: it must not
// keep a signal from ending us.
constexpr int kRestoreWaitMs = 500;

// Signals whose default action ends the process, which the terminal must
// survive, and the faults. SIGKILL and SIGSTOP cannot be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGIO,   SIGSYS,
                                  SIGTRAP, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT};

// The stops that can be caught: Ctrl-Z, and a background job's reading from or
// writing to the terminal (also sent by kill).
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Signals that the frame loop acts on between frames.
volatile sig_atomic_t pending_stop = 0;
volatile sig_atomic_t pending_resize = 0;
volatile sig_atomic_t pending_continue = 0;

// The bytes are kept in two buffers, and the one in use is switched
// atomically, so a handler on any thread never reads half-prepared bytes.
struct RestoreBytes {
  char bytes[256];
  size_t size = 0;
};

struct Restore {
  int out = STDOUT_FILENO;
  int in = -1;
  termios saved{};
  bool have_saved = false;
  int saved_stderr = -1;
  RestoreBytes buffers[2];
  std::atomic<int> current{0};
  std::atomic<int> screen_taken{0};  // 1 while the screen is ours: raw keys, hidden cursor, ...
  std::atomic<int> owner{0};         // 1 once a final restore has begun
  std::atomic<int> done{0};          // 1 once it has finished
  // Answers the terminal still owes to the console's questions, and when the
  // last question went out: a signal that ends the show reads them first.
  std::atomic<int> answers_due{0};
  std::atomic<int64_t> last_question_ms{0};
};

Restore restore;

// A stack for the fault handler, so that even a stack overflow gives the
// terminal back.
alignas(16) char fault_stack[64 * 1024];

int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// write_waiting without blocking in write itself: the descriptor is made
// non-blocking for the time of the write (and given its flags back), so a
// terminal that stopped reading cannot hold us past wait_ms.
void write_within(int fd, const char* data, size_t size, int wait_ms) {
  const int flags = ::fcntl(fd, F_GETFL);
  const bool blocking = flags >= 0 && !(flags & O_NONBLOCK);
  if (blocking) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  write_waiting(fd, data, size, wait_ms);
  if (blocking) ::fcntl(fd, F_SETFL, flags);
}

// How long after its last question the terminal's answers are waited for.
constexpr int kAnswerWaitMs = 500;

// Reads and drops the answers the terminal still owes (each ends in 'R'),
// until they have all come or the wait is over, and whatever else waits on
// the keys' terminal: none reaches the shell, or shows there when echo is
// back. Async-signal-safe.
void drop_answers_due() {
  int due = restore.answers_due.exchange(0);
  if (due <= 0 || restore.in < 0) return;
  const int64_t until = restore.last_question_ms.load() + kAnswerWaitMs;
  char buf[256];
  while (due > 0) {
    const int64_t left = until - now_ms();
    if (left <= 0) break;
    pollfd p{restore.in, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::read(restore.in, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) due -= buf[i] == 'R';
  }
  ::tcflush(restore.in, TCIFLUSH);
}

// Every ending signal and fault: give the terminal back, then end the way the
// signal asks (its action was reset to the default when the handler ran).
void on_ending_signal(int sig) {
  const int saved_errno = errno;
  restore_terminal_for_good();
  ::raise(sig);
  errno = saved_errno;  // a fault returns and faults again, now fatal
}

void on_stop_signal(int) {
  pending_stop = 1;
}
void on_resize_signal(int) {
  pending_resize = 1;
}
void on_continue_signal(int) {
  pending_continue = 1;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;  // no SA_RESTART: a signal wakes the pacing sleep and key waits
  ::sigaction(sig, &sa, nullptr);
}

bool take(volatile sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

bool write_waiting(int fd, const char* data, size_t size, int wait_ms) {
  const int64_t deadline = now_ms() + wait_ms;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;  // the terminal is gone
    const int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

bool save_terminal(int out, int in) {
  restore.out = out;
  restore.in = in;
  restore.have_saved = in >= 0 && ::tcgetattr(in, &restore.saved) == 0;
  return restore.have_saved;
}

const termios* saved_terminal_settings() {
  return restore.have_saved ? &restore.saved : nullptr;
}

void prepare_restore_bytes(const std::string& s) {
  const int next = 1 - restore.current.load();
  RestoreBytes& b = restore.buffers[next];
  b.size = s.size() < sizeof b.bytes ? s.size() : sizeof b.bytes;
  std::memcpy(b.bytes, s.data(), b.size);
  restore.current.store(next);
}

void note_answers_due(int due, bool asked_now) {
  if (asked_now) restore.last_question_ms.store(now_ms());
  restore.answers_due.store(due);
}

void mark_screen_taken() {
  restore.screen_taken.store(1);
}

void give_screen_back_for_now() {
  if (restore.screen_taken.exchange(0) == 0) return;
  const HeldSignals held({SIGTTOU, SIGTTIN});  // as in restore_terminal_for_good
  const RestoreBytes& b = restore.buffers[restore.current.load()];
  write_within(restore.out, b.bytes, b.size, kRestoreWaitMs);
  if (restore.have_saved) ::tcsetattr(restore.in, TCSANOW, &restore.saved);
}

void restore_terminal_for_good() {
  int expected = 0;
  if (!restore.owner.compare_exchange_strong(expected, 1)) {
    const int64_t until = now_ms() + 1000;
    while (restore.done.load() == 0 && now_ms() < until) {
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 10);
    }
    return;
  }
  if (restore.screen_taken.exchange(0) == 1) {
    // With the background stops held, a process no longer in the foreground
    // (killed while stopped in the background, and continued) still gives
    // the terminal back instead of being stopped inside its handler for good.
    const HeldSignals held({SIGTTOU, SIGTTIN});
    drop_answers_due();
    if (restore.have_saved) ::tcsetattr(restore.in, TCSANOW, &restore.saved);
    const RestoreBytes& b = restore.buffers[restore.current.load()];
    write_within(restore.out, b.bytes, b.size, kRestoreWaitMs);
  }
  give_stderr_back(restore.saved_stderr);
  restore.done.store(1);
}

void set_stderr_aside() {
  // Before any thread starts: under a tight limit of open files stderr may
  // be closed for a moment to make room.
  if (::isatty(STDERR_FILENO)) restore.saved_stderr = divert_stderr_to_null(true);
}

void forget_stderr_copy() {
  if (restore.saved_stderr >= 0) {
    ::close(restore.saved_stderr);
    restore.saved_stderr = -1;
  }
}

void install_restore_handlers() {
  stack_t alt{};
  alt.ss_sp = fault_stack;
  alt.ss_size = sizeof fault_stack;
  ::sigaltstack(&alt, nullptr);
  for (int sig : kEndingSignals)
    install(sig, on_ending_signal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
  // Every stop a user or the terminal can make is taken as Ctrl-Z is: the
  // screen is given back first.
  for (int sig : kStopSignals) install(sig, on_stop_signal, 0);
  install(SIGWINCH, on_resize_signal, 0);
  install(SIGCONT, on_continue_signal, 0);
}

void remove_restore_handlers() {
  for (int sig : kEndingSignals) install(sig, SIG_DFL, 0);
  install(SIGPIPE, SIG_IGN, 0);
  for (int sig : kStopSignals) install(sig, SIG_DFL, 0);
  install(SIGWINCH, SIG_DFL, 0);
  install(SIGCONT, SIG_DFL, 0);
}

bool take_stop_request() {
  return take(pending_stop);
}
bool take_resize() {
  return take(pending_resize);
}
bool take_continue() {
  return take(pending_continue);
}
void forget_resize() {
  pending_resize = 0;
}

void stop_here() {
  install(SIGTSTP, SIG_DFL, 0);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  install(SIGTSTP, on_stop_signal, 0);
}
