/*
 * Runs a child process on the slave side of a pseudo-terminal while the parent reads the
 * non-blocking master and feeds every byte to libvterm, whose screen callbacks record the cursor's
 * visibility and the title. Only pump reads the child's output and reaps it, and wait is a loop of
 * short pumps, so the screen, output() and running() change only while one of them runs. Cells are
 * read back through shown_cell with reverse video already applied. VirtualTerminal uses the same
 * screen reading with no process behind it.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

struct PtyCallbacks {
  // libvterm calls this on property changes, with user set to the PtySession registered in the
  // constructor.
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s->cursor_visible_ = val->boolean != 0;
    if (prop == VTERM_PROP_TITLE) s->title_ = val->string != nullptr ? val->string : "";
    return 1;
  }
};

namespace {

// Only the property slot is filled, so all other screen events go unreported.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, PtyCallbacks::settermprop, nullptr, nullptr, nullptr, nullptr,
};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int color_index(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  // The 0x02 top byte marks an RGB colour: (255, 0, 16) gives 0x02FF0010, which no palette index
  // reaches.
  return 0x0200'0000 | c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue;
}

// A cell as the user sees it: reverse video swaps its colours.
ScreenCell shown_cell(VTermScreen* screen, int x, int y) {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
  const int fg = color_index(c.fg, true), bg = color_index(c.bg, false);
  const bool reverse = c.attrs.reverse != 0;
  // An unwritten cell holds character 0 and reads as a space. The equal-colours flag compares the
  // raw values, so reverse video over two defaults (-1, -1) also sets it.
  return ScreenCell{c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]), reverse ? bg : fg,
                    reverse ? fg : bg, reverse && fg == bg};
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const std::string& dir, int columns,
                       int rows, const std::vector<std::string>& env) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  // Captured before the child runs, so settings_before() is what the program was handed.
  tcgetattr(slave_, &before_);
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);

  pid_ = fork();
  // In the child: a new session takes the slave as its controlling terminal and its three standard
  // streams, then both original descriptors are closed.
  if (pid_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    close(master_);
    close(slave_);
    // Exit codes 126 for a bad directory and 127 for a failed execv let wait's status tell setup
    // failures apart. execv does no PATH search, so argv[0] must be a path.
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // TERM is set before env is applied, so env can override or unset it.
    setenv("TERM", "xterm", 1);
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    execv(args[0], args.data());
    _exit(127);
  }
  // With a non-blocking master, the drain loop in pump stops when nothing is left instead of
  // blocking.
  fcntl(master_, F_SETFL, O_NONBLOCK);
}

PtySession::~PtySession() {
  // A child still running is killed and reaped, so none outlives the session.
  if (running()) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  vterm_free(vt_);
  if (master_ >= 0) close(master_);
  close(slave_);
}

// Each poll waits at most the time left, and after every wakeup the child is reaped without
// blocking. Once it has ended, the remaining bytes are read until read stops returning data, and
// the loop ends early.
void PtySession::pump(int ms) {
  const int64_t end = now_ms() + ms;
  char buf[65536];
  for (;;) {
    const int64_t left = end - now_ms();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};  // after a hang-up (-1) poll only waits
    if (poll(&p, 1, static_cast<int>(left)) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        vterm_input_write(vt_, buf, static_cast<size_t>(n));
        output_.append(buf, static_cast<size_t>(n));
      }
    }
    if (running()) {
      int st;
      // status_ stays -1 until the child is reaped, which is all running() tests.
      if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = st;
    }
    if (!running()) {
      // Drain what is left, then stop.
      ssize_t n;
      while (master_ >= 0 && (n = read(master_, buf, sizeof buf)) > 0) {
        vterm_input_write(vt_, buf, static_cast<size_t>(n));
        output_.append(buf, static_cast<size_t>(n));
      }
      break;
    }
  }
}

void PtySession::send(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) < 0) throw std::runtime_error("write to pty");
}

void PtySession::scribble(const std::string& bytes) {
  // The bytes reach only the emulated screen; the child never sees them.
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void PtySession::make_terminal_nonblocking() {
  fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
}

void PtySession::signal(int sig) {
  ::kill(pid_, sig);
}

void PtySession::hang_up() {
  if (master_ >= 0) close(master_);
  // -1 tells pump's drain and the destructor that the master is closed.
  master_ = -1;
}

std::vector<pid_t> PtySession::children() const {
  std::vector<pid_t> pids;
  // Linux lists here the direct children of the child's main thread.
  std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  for (pid_t p; in >> p;) pids.push_back(p);
  return pids;
}

void PtySession::resize(int columns, int rows) {
  // The emulator is resized before the kernel is told, so output sent in answer lays out at the
  // new size.
  vterm_set_size(vt_, rows, columns);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel signals the foreground process group
}

int PtySession::wait(int ms) {
  const int64_t end = now_ms() + ms;
  while (running() && now_ms() < end) pump(20);
  return status_;
}

ScreenCell PtySession::cell(int x, int y) const {
  return shown_cell(screen_, x, y);
}

std::string PtySession::row_text(int y) const {
  int rows, cols;
  vterm_get_size(vt_, &rows, &cols);
  std::string s;
  for (int x = 0; x < cols; ++x) {
    const char32_t ch = cell(x, y).ch;
    // Each column gives one byte, so the string's length is the column count.
    s += ch < 0x80 ? static_cast<char>(ch) : '?';
  }
  return s;
}

VirtualTerminal::VirtualTerminal(int columns, int rows) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
  vterm_free(vt_);
}

void VirtualTerminal::write(const char* bytes, size_t size) {
  vterm_input_write(vt_, bytes, size);
}

ScreenCell VirtualTerminal::cell(int x, int y) const {
  return shown_cell(screen_, x, y);
}

termios PtySession::settings_now() const {
  termios t{};
  // The parent kept the slave open, which lets it read and set the terminal's settings at any
  // time.
  tcgetattr(slave_, &t);
  return t;
}

void PtySession::set_settings(const termios& t) {
  tcsetattr(slave_, TCSANOW, &t);
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool column_lit(const PtySession& s, int x, int rows) {
  for (int y = 0; y < rows; ++y) {
    const ScreenCell c = s.cell(x, y);
    // Default colours are -1 and black is 0, so a background counts only from index 1 up, or as
    // RGB.
    if (c.bg > 0 || (c.ch != U' ' && c.fg != c.bg)) return true;
  }
  return false;
}
