#include "player/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/held_signals.h"
#include "common/quote.h"
#include "common/terminal_title.h"
#include "player/clock.h"
#include "player/console/cell_shader.h"
#include "player/terminal/ansi_encoder.h"
#include "player/terminal/key_parser.h"
#include "player/terminal/terminal_claim.h"

namespace {

constexpr const char* kTitle =
    "Valdrift of Kestrel by Morvane ! (=^o^=)  fullscreen = Alt + Entrer";
// Presents are paced to a display's refresh, 60 a second: no screen shows
// more, and every present re-shades the cells the blend is still moving.
constexpr long kFrameNs = 1'000'000'000L / 60;
constexpr int kFrameMs = static_cast<int>(kFrameNs / 1'000'000L);
// How long output waits for a terminal that takes no more: a frame, and the
// restore on the way out (which must not keep a signal from ending us).
constexpr int kFrameWaitMs = 5000;
constexpr int kRestoreWaitMs = 500;
// How long a smaller terminal is given to take the size it was asked for.
constexpr int kResizeWaitMs = 150;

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

int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// --- Giving the terminal back, from anywhere ---------------------------------
//
// Everything a signal handler needs is prepared beforehand; the handler uses
// async-signal-safe calls only (tcsetattr, fcntl, poll, write, dup2). The
// bytes are kept in two buffers, and the one in use is switched atomically, so
// a handler on any thread never reads half-prepared bytes.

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
};

Restore restore;

// Writes all of data, waiting on poll (within wait_ms in all) where the
// terminal takes no more for now. False when the terminal is gone or stayed
// full. Async-signal-safe.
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

// The same without blocking in write itself: the descriptor is made
// non-blocking for the time of the write (and given its flags back), so a
// terminal that stopped reading cannot hold us past wait_ms.
void write_within(int fd, const char* data, size_t size, int wait_ms) {
  const int flags = ::fcntl(fd, F_GETFL);
  const bool blocking = flags >= 0 && !(flags & O_NONBLOCK);
  if (blocking) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  write_waiting(fd, data, size, wait_ms);
  if (blocking) ::fcntl(fd, F_SETFL, flags);
}

// Puts the terminal back as it was before the show: settings, colours,
// autowrap, cursor, title, size, and the cursor below the picture. Safe from a
// signal handler on any thread; the first final call does it, any other waits
// for it to finish (a second at most).
void give_back_for_good() {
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
    if (restore.have_saved) ::tcsetattr(restore.in, TCSANOW, &restore.saved);
    const RestoreBytes& b = restore.buffers[restore.current.load()];
    write_within(restore.out, b.bytes, b.size, kRestoreWaitMs);
  }
  if (restore.saved_stderr >= 0) ::dup2(restore.saved_stderr, STDERR_FILENO);
  restore.done.store(1);
}

// Every ending signal and fault: give the terminal back, then end the way the
// signal asks (its action was reset to the default when the handler ran).
void on_ending_signal(int sig) {
  const int saved_errno = errno;
  give_back_for_good();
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

// A stack for the fault handler, so that even a stack overflow gives the
// terminal back.
alignas(16) char fault_stack[64 * 1024];

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;  // no SA_RESTART: a signal wakes the pacing sleep and key waits
  ::sigaction(sig, &sa, nullptr);
}

// --- The terminal while the show runs -----------------------------------------

struct Terminal {
  int out = STDOUT_FILENO;  // the output handle: frames are written here
  int in = -1;              // where keys come from: the terminal, if any
  bool own_in = false;      // in was opened here
  Charset charset = Charset::kUtf8;
  bool title_stack = false;  // the terminal can give a title back: one is set
  int columns = kConsoleColumns, rows = kConsoleRows;
  bool asked_size = false;  // a smaller terminal was asked to become 80 x 50
  int old_columns = 0, old_rows = 0;
  bool redraw = true;    // next present draws every cell
  bool lost = false;     // the terminal hung up, or the job can never have it back
  bool raw_output = false;  // keys and picture share one terminal, its output post-processing off
  ConsoleFrame shown{};  // what the screen shows now
  timespec next_present{};
  int64_t last_present_ms = 0;
  KeyParser keys;
  char bytes[kEncodeBufferSize];  // one frame's output
};

Terminal term;

// Writes a frame's bytes, waiting where the terminal takes no more for now
// (a non-blocking descriptor included); an ending signal ends us meanwhile.
bool write_all(const char* data, size_t size) {
  return write_waiting(term.out, data, size, kFrameWaitMs);
}

void write_str(const std::string& s) {
  if (!write_all(s.data(), s.size())) term.redraw = true;
}

void read_size() {
  winsize ws{};
  if (::ioctl(term.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term.columns = ws.ws_col;
    term.rows = ws.ws_row;
  }
}

bool small_terminal() {
  return term.columns < kConsoleColumns || term.rows < kConsoleRows;
}

// The picture area: the terminal's size, at most 80 x 50. A smaller terminal
// keeps its last row for a notice; a larger one has the picture in its middle.
EncodeArea picture_area() {
  EncodeArea area;
  area.columns = term.columns < kConsoleColumns ? term.columns : kConsoleColumns;
  area.rows = small_terminal() ? (term.rows - 1 < kConsoleRows ? term.rows - 1 : kConsoleRows)
                               : kConsoleRows;
  if (area.rows < 0) area.rows = 0;
  area.line_width = term.columns;
  area.left = (term.columns - area.columns) / 2;
  area.top = small_terminal() ? 0 : (term.rows - kConsoleRows) / 2;
  if (area.left + area.columns > 1024) area.left = 1024 - area.columns;
  if (area.top + area.rows > 512) area.top = 512 - area.rows;
  area.charset = term.charset;
  area.newline_moves_down = term.raw_output;
  return area;
}

// Prepares the bytes that give the screen back, for the terminal as it is now.
void prepare_restore_bytes() {
  const EncodeArea area = picture_area();
  int below = area.top + area.rows + 1;  // the first row under the picture, 1-based
  if (small_terminal()) below = term.rows;
  std::string s = "\x18";  // ends any sequence a signal cut short
  s += "\033[0m\033[?7h\033[?25h";
  if (term.title_stack) s += "\033[23;0t";  // the title from before the show
  if (term.asked_size && (term.columns != term.old_columns || term.rows != term.old_rows)) {
    s += "\033[8;" + std::to_string(term.old_rows) + ";" + std::to_string(term.old_columns) + "t";
  }
  s += "\033[" + std::to_string(below < 1 ? 1 : below) + ";1H\r\n";
  const int next = 1 - restore.current.load();
  RestoreBytes& b = restore.buffers[next];
  b.size = s.size() < sizeof b.bytes ? s.size() : sizeof b.bytes;
  std::memcpy(b.bytes, s.data(), b.size);
  restore.current.store(next);
}

// Raw keys: no line editing, no echo, no flow control, no CR translation;
// reads return at once. Ctrl-C and Ctrl-Z still make their signals.
void enter_raw_mode() {
  if (term.in < 0 || !restore.have_saved) return;
  struct stat in_st {}, out_st {};
  term.raw_output = ::fstat(term.in, &in_st) == 0 && ::fstat(term.out, &out_st) == 0 &&
                    in_st.st_rdev == out_st.st_rdev;
  termios raw = restore.saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  // No output post-processing: a line feed is a plain move down, the
  // encoder's cheapest (the restore writes its own carriage return). Only
  // where the keys' terminal is the one the picture goes to.
  if (term.raw_output) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(term.in, TCSANOW, &raw);
}

// A smaller terminal is asked to become 80 x 50 (the window-size request that
// terminals honour where the user allows it), and given a moment to do so.
void ask_for_full_size() {
  read_size();
  if (!small_terminal() || term.asked_size) return;
  term.asked_size = true;
  term.old_columns = term.columns;
  term.old_rows = term.rows;
  write_str("\033[8;50;80t");
  const int64_t until = now_ms() + kResizeWaitMs;
  while (small_terminal() && now_ms() < until) {
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, 10);
    read_size();
  }
  pending_resize = 0;
}

// Everything that makes the screen ours: kept apart from init so that a resume
// after a stop can do it again. The title is kept and set only where it was
// given back (not after a stop that nobody told us of).
void take_screen(bool set_title) {
  // Ready to be given back before anything changes, so that a signal at any
  // moment from here on puts back whatever was changed.
  read_size();
  prepare_restore_bytes();
  restore.screen_taken.store(1);
  enter_raw_mode();
  std::string s;
  if (term.title_stack && set_title) {
    s += "\033[22;0t";  // keep the window title, to be given back
    s += "\033]2;";
    s += kTitle;
    s += "\007";
  }
  s += "\033[?25l";  // hide the cursor
  s += "\033[?7l";   // no autowrap: the bottom-right cell must not scroll
  s += "\033[0m\033[2J\033[H";
  write_str(s);
  ask_for_full_size();
  read_size();
  prepare_restore_bytes();
  term.redraw = true;
}

// Gives the screen back for a while (a stop): the same bytes as at the end.
void give_screen_back_for_now() {
  if (restore.screen_taken.exchange(0) == 0) return;
  const HeldSignals held({SIGTTOU, SIGTTIN});  // as in give_back_for_good
  const RestoreBytes& b = restore.buffers[restore.current.load()];
  write_within(term.out, b.bytes, b.size, kRestoreWaitMs);
  if (restore.have_saved) ::tcsetattr(term.in, TCSANOW, &restore.saved);
}

void on_resumed(int64_t stopped_at, bool gave_back) {
  pending_continue = 0;
  // Continued in the background (bg): the screen is not ours to draw on until
  // the job is brought to the foreground again; it waits stopped.
  if (term.in >= 0 && !wait_for_foreground(term.in)) {
    term.lost = true;
    return;
  }
  const int64_t stopped = now_ms() - stopped_at;
  if (stopped > 0) leave_out_of_clock(static_cast<uint32_t>(stopped));
  take_screen(gave_back);
  clock_gettime(CLOCK_MONOTONIC, &term.next_present);
}

// Acts on the signals that arrived since the last look. The ending signals
// and the faults are not among them: their handler ends the program at once.
void handle_signals() {
  if (pending_stop != 0) {
    pending_stop = 0;
    give_screen_back_for_now();
    const int64_t stopped_at = now_ms();
    install(SIGTSTP, SIG_DFL, 0);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    install(SIGTSTP, on_stop_signal, 0);
    on_resumed(stopped_at, true);
  }
  if (pending_continue != 0) {
    // Stopped by someone else (SIGSTOP, a debugger): the shell may have
    // changed the terminal meanwhile. The time since the last frame, less a
    // frame's own, was spent stopped.
    on_resumed(term.last_present_ms + kFrameMs, false);
  }
  if (pending_resize != 0) {
    pending_resize = 0;
    read_size();
    prepare_restore_bytes();
    write_str("\033[0m\033[2J");
    term.redraw = true;
  }
}

// Sleeps until the next refresh tick, like waiting for a display's vertical
// sync, so a frame loop that runs as fast as presents allow does not burn a core.
void wait_for_tick() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ns = [](const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  if (ns(term.next_present) > ns(now)) {
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &term.next_present, nullptr);  // EINTR: go on
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
  int64_t next = ns(term.next_present) + kFrameNs;
  if (next < ns(now)) next = ns(now) + kFrameNs;  // late: start ticking from now
  term.next_present.tv_sec = static_cast<time_t>(next / 1'000'000'000);
  term.next_present.tv_nsec = static_cast<long>(next % 1'000'000'000);
}

// Reads what the keyboard sent into the key queue, without waiting: also when
// the terminal was put back to line mode behind our back (a stop we have not
// yet seen the end of), where a plain read would wait for a whole line.
void read_keys() {
  if (term.in < 0) return;
  char buf[64];
  while (term.keys.room() > 0) {
    pollfd p{term.in, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    // A terminal that hung up (its window closed) reads as an end or an error
    // for good, whether or not a SIGHUP came with it: the show ends.
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) {
      term.lost = true;
      return;
    }
    if ((p.revents & POLLIN) == 0) return;
    const int want = term.keys.room() < static_cast<int>(sizeof buf) ? term.keys.room()
                                                                     : static_cast<int>(sizeof buf);
    const ssize_t n = ::read(term.in, buf, static_cast<size_t>(want));
    if (n < 0 && errno == EIO) term.lost = true;
    if (n == 0 && (p.revents & POLLHUP) != 0) term.lost = true;
    if (n <= 0) return;
    term.keys.add(buf, static_cast<int>(n), now_ms());
  }
}

std::string box_char(char32_t u) {
  char out[4];
  return std::string(out, static_cast<size_t>(encode_char(u, term.charset, out)));
}

// The box, centred on the terminal as it is now.
std::string message_box_bytes(const char* caption, const char* text) {
  const std::string body = std::string("  ") + text + "  ";
  const int width = static_cast<int>(body.size()) + 2;
  const int left = (term.columns - width) / 2 > 0 ? (term.columns - width) / 2 + 1 : 1;
  const int top = (term.rows - 6) / 2 > 0 ? (term.rows - 6) / 2 + 1 : 1;
  const auto line = [&](int row, const std::string& content) {
    return "\033[" + std::to_string(top + row) + ";" + std::to_string(left) + "H" + content;
  };
  const std::string h = box_char(U'\u2500'), v = box_char(U'\u2502');
  std::string title = std::string(" ") + caption + " ";
  std::string top_border = box_char(U'\u250C') + h + title;
  for (int i = static_cast<int>(title.size()) + 1; i < width - 2; ++i) top_border += h;
  top_border += box_char(U'\u2510');
  std::string bottom = box_char(U'\u2514');
  for (int i = 0; i < width - 2; ++i) bottom += h;
  bottom += box_char(U'\u2518');
  const std::string blank(static_cast<size_t>(width - 2), ' ');
  const std::string ok = "[ OK ]";
  const int ok_pad = (width - 2 - static_cast<int>(ok.size())) / 2;
  std::string button =
      std::string(static_cast<size_t>(ok_pad), ' ') + "\033[30;47m" + ok + "\033[97;44m" +
      std::string(static_cast<size_t>(width - 2 - ok_pad - static_cast<int>(ok.size())), ' ');
  std::string s = "\033[0m\033[97;44m";  // no reverse video left from a frame
  s += line(0, top_border);
  s += line(1, v + blank + v);
  s += line(2, v + body + v);
  s += line(3, v + blank + v);
  s += line(4, v + button + v);
  s += line(5, bottom);
  s += "\033[0m";
  return s;
}

const ConsoleDevice kTerminal{init_console, present_frame, show_message_box, restore_console,
                              poll_escape};

}  // namespace

const ConsoleDevice* terminal_console() {
  return &kTerminal;
}

bool terminal_is_usable(std::string& why) {
  if (!::isatty(STDOUT_FILENO)) {
    why = "standard output is not a terminal";
    return false;
  }
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') {
    why = "TERM is not set, so the terminal's kind is unknown";
    return false;
  }
  if (std::strcmp(name, "dumb") == 0) {
    why = "this terminal (TERM=dumb) has no colours or cursor positioning";
    return false;
  }
  if (!terminfo_knows(name)) {
    why = "the terminal kind TERM=" + quote_for_terminal(name) +
          " is not in the terminfo database, so what it can do is unknown (set TERM to your "
          "terminal's kind, such as xterm-256color)";
    return false;
  }
  return true;
}

bool claim_terminal(std::string& why) {
  // Keys read from a terminal that is not this process's controlling terminal
  // (the player started with setsid from a shell) would be taken from that
  // terminal's own shell, and its settings changed under it: refused.
  pid_t session = 0;
  if (::isatty(STDIN_FILENO) &&
      (::ioctl(STDIN_FILENO, TIOCGSID, &session) != 0 || session != ::getsid(0))) {
    why = "this terminal belongs to another session; run the player from the terminal's own shell";
    return false;
  }
  // Keys come from the terminal the picture goes to; a job in the background
  // waits to be brought to the foreground before it reads the settings it
  // will give back.
  if (!wait_for_foreground(STDOUT_FILENO)) {
    why = "this terminal belongs to another job, and this one cannot wait for it";
    return false;
  }
  return lock_terminal(STDOUT_FILENO, why);
}

bool terminal_lost() {
  return term.lost;
}

void init_console() {
  term.out = STDOUT_FILENO;
  if (::isatty(STDIN_FILENO)) {
    term.in = STDIN_FILENO;
  } else {
    term.in = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    term.own_in = term.in >= 0;
  }
  term.charset = locale_charset();
  term.title_stack = title_can_be_given_back();
  restore.out = term.out;
  restore.in = term.in;
  restore.have_saved = term.in >= 0 && ::tcgetattr(term.in, &restore.saved) == 0;
  // Sound libraries may print to stderr at any time; while the picture is up
  // that would land in it. Kept off the screen only when stderr is the screen.
  if (::isatty(STDERR_FILENO)) {
    // One descriptor more than we had is all this takes, so that it holds
    // under a tight limit of open files too (ulimit -n): stderr is closed and
    // /dev/null opened in its place, which takes the lowest free number, 2.
    // No other thread runs yet that could take that number meanwhile.
    restore.saved_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (restore.saved_stderr >= 0) {
      ::close(STDERR_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null != STDERR_FILENO) {  // no /dev/null: stderr stays what it was
        if (null >= 0) ::close(null);
        ::dup2(restore.saved_stderr, STDERR_FILENO);
      }
    }
  }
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
  std::atexit(restore_console);
  take_screen(true);
  clock_gettime(CLOCK_MONOTONIC, &term.next_present);
  term.last_present_ms = now_ms();
}

bool present_frame() {
  handle_signals();
  wait_for_tick();
  handle_signals();
  if (term.lost) return true;  // nothing more is drawn on a terminal that is gone
  // A terminal (or a link) that has not taken the last frame yet is not given
  // another: this present is dropped, the frame loop goes on, and the next
  // present that goes out shows the latest frame. Keys are still read.
  pollfd room{term.out, POLLOUT, 0};
  if (!term.redraw && ::poll(&room, 1, 0) == 0) return poll_escape();
  const EncodeArea area = picture_area();
  const size_t size =
      encode_frame(term.redraw ? nullptr : &term.shown, console_frame, area, term.bytes);
  const bool whole = write_all(term.bytes, size);
  const bool drew_all = term.redraw;
  term.shown = console_frame;
  term.redraw = !whole;  // what was cut short is drawn again in full
  if (drew_all && area.rows < kConsoleRows) {
    std::string notice = "The show needs 80x50; this terminal is " + std::to_string(term.columns) +
                         "x" + std::to_string(term.rows) + ". Enlarge it to see it all.";
    if (static_cast<int>(notice.size()) > term.columns)
      notice.resize(static_cast<size_t>(term.columns));
    write_str("\033[" + std::to_string(term.rows) + ";1H\033[0m\033[2K" + notice);
  }
  term.last_present_ms = now_ms();
  return poll_escape();
}

bool poll_escape() {
  handle_signals();  // also while the sound opens: Ctrl-Z stops, a resize redraws
  read_keys();
  if (term.lost) return true;
  const KeyParser::Key key = term.keys.next(now_ms());
  if (key.kind == KeyParser::Kind::kRedraw) {
    write_str("\033[0m\033[2J");  // whatever else was written on the screen goes too
    term.redraw = true;
  }
  return key.kind == KeyParser::Kind::kEscape;
}

uint16_t text_attribute(int fg, int bg) {
  return static_cast<uint16_t>(static_cast<uint32_t>(fg) + 16u * static_cast<uint32_t>(bg));
}

void set_text_color(int fg, int bg) {
  write_str("\033[0m" + ansi_colors(text_attribute(fg, bg)));  // frames may leave reverse video on
}

void show_message_box(const char* caption, const char* text) {
  write_str(message_box_bytes(caption, text));
  term.redraw = false;

  // Closed by Enter, Space or the Escape key. Without a keyboard there is
  // nobody to close it, so it does not wait.
  if (term.in < 0) return;
  for (;;) {
    handle_signals();
    if (term.redraw) {  // resumed after a stop, resized or Ctrl-L: the box is drawn again
      write_str(message_box_bytes(caption, text));
      term.redraw = false;
    }
    pollfd p{term.in, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(KeyParser::kEscapeWaitMs / 4));
    read_keys();
    for (KeyParser::Key key = term.keys.next(now_ms()); key.kind != KeyParser::Kind::kNone;
         key = term.keys.next(now_ms())) {
      if (key.kind == KeyParser::Kind::kEscape) return;
      if (key.kind == KeyParser::Kind::kRedraw) term.redraw = true;
      if (key.kind == KeyParser::Kind::kOther &&
          (key.byte == '\r' || key.byte == '\n' || key.byte == ' '))
        return;
    }
    if ((p.revents & (POLLHUP | POLLERR)) != 0 || term.lost) return;
  }
}

void restore_console() {
  give_back_for_good();
  if (restore.saved_stderr >= 0) {
    ::close(restore.saved_stderr);
    restore.saved_stderr = -1;
  }
  if (term.own_in && term.in >= 0) ::close(term.in);
  term.in = -1;
  for (int sig : kEndingSignals) install(sig, SIG_DFL, 0);
  // What is still said after the show goes to stderr: a reader of it that has
  // gone away (a closed pipe) costs that line, not the exit status.
  install(SIGPIPE, SIG_IGN, 0);
  for (int sig : kStopSignals) install(sig, SIG_DFL, 0);
  install(SIGWINCH, SIG_DFL, 0);
  install(SIGCONT, SIG_DFL, 0);
}
