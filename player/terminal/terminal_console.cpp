#include "player/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/console/cell_shader.h"
#include "player/terminal/ansi_encoder.h"
#include "player/terminal/key_parser.h"

namespace {

constexpr const char* kTitle =
    "Valdrift of Kestrel by Morvane ! (=^o^=)  fullscreen = Alt + Entrer";
constexpr long kFrameNs = 10'000'000;  // presents are paced to 100 a second

// Signals only set flags; the frame loop acts on them between frames.
volatile sig_atomic_t pending_end = 0;  // the signal that asks us to end, or 0
volatile sig_atomic_t pending_stop = 0;
volatile sig_atomic_t pending_resize = 0;

struct Terminal {
  bool active = false;      // set up, and not yet given back
  int out = STDOUT_FILENO;  // the output handle: frames are written here
  int in = -1;              // where keys come from: the terminal, if any
  bool own_in = false;      // in was opened here
  termios saved{};
  bool have_saved = false;
  int saved_stderr = -1;  // stderr while library chatter is kept off the screen
  int columns = kConsoleColumns, rows = kConsoleRows;
  bool redraw = true;    // next present draws every cell
  ConsoleFrame shown{};  // what the screen shows now
  timespec next_present{};
  KeyParser keys;
  char bytes[kEncodeBufferSize];  // one frame's output
};

Terminal term;

int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing sensible is left to do
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void write_str(const std::string& s) {
  write_all(term.out, s.data(), s.size());
}

void on_end_signal(int sig) {
  pending_end = sig;
}
void on_stop_signal(int) {
  pending_stop = 1;
}
void on_resize_signal(int) {
  pending_resize = 1;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal wakes the pacing sleep and key waits
  sigaction(sig, &sa, nullptr);
}

void read_size() {
  winsize ws{};
  if (::ioctl(term.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term.columns = ws.ws_col;
    term.rows = ws.ws_row;
  }
}

// Raw keys: no line editing, no echo, no flow control, no CR translation;
// reads return at once. Ctrl-C and Ctrl-Z still make their signals.
void enter_raw_mode() {
  if (term.in < 0 || !term.have_saved) return;
  termios raw = term.saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(term.in, TCSANOW, &raw);
}

// Everything that makes the screen ours: kept apart from init so that a resume
// after Ctrl-Z can do it again.
void take_screen() {
  enter_raw_mode();
  std::string s;
  s += "\033[22;0t";  // push the window title
  s += "\033]2;";
  s += kTitle;
  s += "\007";
  s += "\033[?25l";  // hide the cursor
  s += "\033[?7l";   // no autowrap: the bottom-right cell must not scroll
  s += "\033[0m\033[2J\033[H";
  write_str(s);
  read_size();
  term.redraw = true;
}

// The picture area: the terminal's size, at most 80 x 50. A smaller terminal
// keeps its last row for a notice.
EncodeArea picture_area() {
  EncodeArea area;
  area.columns = term.columns < kConsoleColumns ? term.columns : kConsoleColumns;
  const bool small = term.columns < kConsoleColumns || term.rows < kConsoleRows;
  area.rows = small ? (term.rows - 1 < kConsoleRows ? term.rows - 1 : kConsoleRows) : kConsoleRows;
  if (area.rows < 0) area.rows = 0;
  area.line_width = term.columns;
  return area;
}

void append_small_notice(std::string& s) {
  std::string notice = "The show needs 80x50; this terminal is " + std::to_string(term.columns) +
                       "x" + std::to_string(term.rows) + ". Enlarge it to see it all.";
  if (static_cast<int>(notice.size()) > term.columns)
    notice.resize(static_cast<size_t>(term.columns));
  s += "\033[" + std::to_string(term.rows) + ";1H\033[0m\033[2K" + notice;
}

// Gives the terminal back; the picture stays and the prompt comes below it.
void give_screen_back() {
  const int below = (term.rows > kConsoleRows ? kConsoleRows : term.rows - 1) + 1;
  std::string s = "\033[0m\033[?7h\033[?25h\033[23;0t";
  s += "\033[" + std::to_string(below < 1 ? 1 : below) + ";1H\r\n";
  write_str(s);
  if (term.have_saved) tcsetattr(term.in, TCSANOW, &term.saved);
}

// Acts on signals that arrived since the last look.
void handle_signals() {
  if (pending_end != 0) {
    const int sig = pending_end;
    restore_console();
    signal(sig, SIG_DFL);
    raise(sig);  // end the way the signal asks, so the shell sees it
    _exit(128 + sig);
  }
  if (pending_stop != 0) {
    pending_stop = 0;
    give_screen_back();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT
    install(SIGTSTP, on_stop_signal);
    take_screen();  // resumed: set up again and draw everything
  }
  if (pending_resize != 0) {
    pending_resize = 0;
    read_size();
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

int read_keys(char* buf, int size) {
  if (term.in < 0) return 0;
  const ssize_t n = ::read(term.in, buf, static_cast<size_t>(size));
  return n > 0 ? static_cast<int>(n) : 0;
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
  std::string title = std::string(" ") + caption + " ";
  std::string top_border = "\u250C\u2500" + title;
  for (int i = static_cast<int>(title.size()) + 1; i < width - 2; ++i) top_border += "\u2500";
  top_border += "\u2510";
  std::string bottom = "\u2514";
  for (int i = 0; i < width - 2; ++i) bottom += "\u2500";
  bottom += "\u2518";
  const std::string blank(static_cast<size_t>(width - 2), ' ');
  const std::string ok = "[ OK ]";
  const int ok_pad = (width - 2 - static_cast<int>(ok.size())) / 2;
  std::string button =
      std::string(static_cast<size_t>(ok_pad), ' ') + "\033[30;47m" + ok + "\033[97;44m" +
      std::string(static_cast<size_t>(width - 2 - ok_pad - static_cast<int>(ok.size())), ' ');
  std::string s = "\033[0m\033[97;44m";  // no reverse video left from a frame
  s += line(0, top_border);
  s += line(1, "\u2502" + blank + "\u2502");
  s += line(2, "\u2502" + body + "\u2502");
  s += line(3, "\u2502" + blank + "\u2502");
  s += line(4, "\u2502" + button + "\u2502");
  s += line(5, bottom);
  s += "\033[0m";
  return s;
}

const ConsoleDevice kTerminal{init_console, present_frame, show_message_box, restore_console};

}  // namespace

const ConsoleDevice* terminal_console() {
  return &kTerminal;
}

void init_console() {
  term.out = STDOUT_FILENO;
  if (::isatty(STDIN_FILENO)) {
    term.in = STDIN_FILENO;
  } else {
    term.in = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    term.own_in = term.in >= 0;
  }
  term.have_saved = term.in >= 0 && tcgetattr(term.in, &term.saved) == 0;
  // Sound libraries may print to stderr at any time; while the picture is up
  // that would land in it. Kept off the screen only when stderr is the screen.
  if (::isatty(STDERR_FILENO)) {
    term.saved_stderr = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  install(SIGINT, on_end_signal);
  install(SIGTERM, on_end_signal);
  install(SIGHUP, on_end_signal);
  install(SIGTSTP, on_stop_signal);
  install(SIGWINCH, on_resize_signal);
  std::atexit(restore_console);
  term.active = true;
  take_screen();
  clock_gettime(CLOCK_MONOTONIC, &term.next_present);
}

bool present_frame() {
  handle_signals();
  wait_for_tick();
  handle_signals();
  const EncodeArea area = picture_area();
  const size_t size =
      encode_frame(term.redraw ? nullptr : &term.shown, console_frame, area, term.bytes);
  write_all(term.out, term.bytes, size);
  if (term.redraw && area.rows < kConsoleRows) {
    std::string notice;
    append_small_notice(notice);
    write_str(notice);
  }
  term.shown = console_frame;
  term.redraw = false;
  return poll_escape();
}

bool poll_escape() {
  char buf[64];
  bool escape = false;
  int n;
  while ((n = read_keys(buf, sizeof buf)) > 0) escape |= term.keys.feed(buf, n, now_ms());
  return escape || term.keys.escape_due(now_ms());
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
  KeyParser keys;
  for (;;) {
    handle_signals();
    if (term.redraw) {  // resumed after Ctrl-Z, or resized: the box is drawn again
      write_str(message_box_bytes(caption, text));
      term.redraw = false;
    }
    pollfd p{term.in, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(KeyParser::kEscapeWaitMs));
    if (ready > 0) {
      char buf[64];
      const int n = read_keys(buf, sizeof buf);
      if (n == 0 && (p.revents & (POLLHUP | POLLERR))) return;  // the terminal went away
      for (int i = 0; i < n; ++i) {
        if (buf[i] == '\r' || buf[i] == '\n' || buf[i] == ' ') return;
      }
      if (keys.feed(buf, n, now_ms())) return;
    }
    if (keys.escape_due(now_ms())) return;
  }
}

void restore_console() {
  if (!term.active) return;
  term.active = false;
  give_screen_back();
  if (term.saved_stderr >= 0) {
    ::dup2(term.saved_stderr, STDERR_FILENO);
    ::close(term.saved_stderr);
    term.saved_stderr = -1;
  }
  if (term.own_in) ::close(term.in);
  term.in = -1;
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  signal(SIGTSTP, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
}
