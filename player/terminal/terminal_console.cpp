#include "player/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/quote.h"
#include "common/terminal_title.h"
#include "player/view/half_blocks.h"
#include "player/terminal/message_box.h"
#include "player/terminal/terminal_claim.h"
#include "player/terminal/terminal_restore.h"

namespace {

constexpr char kTitle[] =
    "Valdrift of Kestrel by Morvane ! (=^o^=)  fullscreen = Alt + Entrer";
// Presents are paced to a display's refresh, 60 a second: no screen shows
// more, and every present re-shades the cells the blend is still moving.
constexpr long kFrameNs = 1'000'000'000L / 60;
constexpr int kFrameMs = static_cast<int>(kFrameNs / 1'000'000L);
// How long output waits for a terminal that takes no more: a frame (an ending
// signal ends us meanwhile).
constexpr int kFrameWaitMs = 5000;
// How long a smaller terminal is given to take the size it was asked for.
constexpr int kResizeWaitMs = 150;
// How long after the last question the end of the show (or a stop) still
// waits for its answer, so that none reaches the shell; a terminal that has
// not answered by then does not answer.
constexpr int kAnswerDrainMs = 500;
// Where the terminal answers where its cursor is, each frame goes out with
// that question, and no other frame is made while the answers of the last two
// have not come back (the terminal has read all but the last frame by then:
// what a pseudo-terminal or a link still queues is at most two frames; with
// one, tmux's answers, which come in batches, dropped a present in four), or
// until this long has passed without them.
constexpr char kAskPosition[] = "\033[6n";
constexpr int kFramesUnanswered = 2;
constexpr int kPositionWaitMs = 250;

int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void sleep_ms(int ms) {
  pollfd none{-1, 0, 0};
  ::poll(&none, 0, ms);
}

}  // namespace

TerminalConsole::TerminalConsole(FrameSize picture, std::function<void(uint32_t)> on_stopped)
    : picture_(picture),
      title_(kTitle),
      on_stopped_(std::move(on_stopped)),
      out_(STDOUT_FILENO),
      shown_(picture),
      bytes_(encode_buffer_size(picture) + sizeof kAskPosition) {}

// Writes a frame's bytes, waiting where the terminal takes no more for now
// (a non-blocking descriptor included); an ending signal ends us meanwhile.
bool TerminalConsole::write_all(const char* data, size_t size) {
  return write_waiting(out_, data, size, kFrameWaitMs);
}

void TerminalConsole::write_str(const std::string& s) {
  if (!write_all(s.data(), s.size())) redraw_ = true;
}

EncodeArea TerminalConsole::picture_area() const {
  EncodeArea area = geometry_.picture_area(picture_);
  area.charset = charset_;
  area.newline_moves_down = raw_output_;
  // The encoder could let a terminal with left/right margins (xterm, asked
  // with DECRQM for mode 69) move the scrolled rows in one sequence
  // (area.scroll_by_margins). Measured in xterm, that costs it about 40% more
  // CPU and the X server twice as much as a delete-character per row (it
  // repaints the whole band), for 3% fewer bytes: not used.
  return area;
}

// Prepares the bytes that give the screen back, for the terminal as it is now.
void TerminalConsole::prepare_restore() {
  prepare_restore_bytes(geometry_.restore_bytes(picture_, title_stack_));
}

// Raw keys: no line editing, no echo, no flow control, no CR translation;
// reads return at once. Ctrl-C and Ctrl-Z still make their signals.
void TerminalConsole::enter_raw_mode() {
  const termios* saved = saved_terminal_settings();
  if (in_ < 0 || saved == nullptr) return;
  struct stat in_st {}, out_st {};
  raw_output_ = ::fstat(in_, &in_st) == 0 && ::fstat(out_, &out_st) == 0 &&
                in_st.st_rdev == out_st.st_rdev;
  termios raw = *saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  // No output post-processing: a line feed is a plain move down, the
  // encoder's cheapest (the restore writes its own carriage return). Only
  // where the keys' terminal is the one the picture goes to.
  if (raw_output_) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(in_, TCSANOW, &raw);
}

// A smaller terminal is asked to take the picture's size (the window-size
// request that terminals honour where the user allows it), and given a moment
// to do so.
void TerminalConsole::ask_for_full_size() {
  geometry_.read(out_);
  if (geometry_.fill || !geometry_.smaller_than(picture_) || geometry_.asked_size) return;
  geometry_.asked_size = true;
  geometry_.old_columns = geometry_.columns;
  geometry_.old_rows = geometry_.rows;
  write_str(TerminalGeometry::resize_request(picture_));
  const int64_t until = now_ms() + kResizeWaitMs;
  while (geometry_.smaller_than(picture_) && now_ms() < until) {
    sleep_ms(10);
    geometry_.read(out_);
  }
  forget_resize();
}

// Everything that makes the screen ours: kept apart from init so that a resume
// after a stop can do it again. The title is kept and set only where it was
// given back (not after a stop that nobody told us of).
void TerminalConsole::take_screen(bool set_title) {
  // Ready to be given back before anything changes, so that a signal at any
  // moment from here on puts back whatever was changed.
  geometry_.read(out_);
  prepare_restore();
  mark_screen_taken();
  enter_raw_mode();
  std::string s;
  if (title_stack_ && set_title) {
    s += "\033[22;0t";  // keep the window title, to be given back
    s += "\033]2;";
    s += title_;
    s += "\007";
  }
  s += "\033[?25l";  // hide the cursor
  s += "\033[?7l";   // no autowrap: the bottom-right cell must not scroll
  s += "\033[0m\033[2J\033[H";
  write_str(s);
  ask_for_full_size();
  geometry_.read(out_);
  prepare_restore();
  redraw_ = true;
}

void TerminalConsole::on_resumed(int64_t stopped_at, bool gave_back) {
  take_continue();
  // Continued in the background (bg): the screen is not ours to draw on until
  // the job is brought to the foreground again; it waits stopped.
  if (in_ >= 0 && !wait_for_foreground(in_)) {
    lost_ = true;
    return;
  }
  const int64_t stopped = now_ms() - stopped_at;
  if (stopped > 0 && on_stopped_) on_stopped_(static_cast<uint32_t>(stopped));
  take_screen(gave_back);
  clock_gettime(CLOCK_MONOTONIC, &next_present_);
}

// Acts on the signals that arrived since the last look. The ending signals
// and the faults are not among them: their handler ends the program at once.
void TerminalConsole::handle_signals() {
  if (take_stop_request()) {
    drain_answers();  // the shell gets the terminal meanwhile: no answer for it
    give_screen_back_for_now();
    const int64_t stopped_at = now_ms();
    stop_here();
    on_resumed(stopped_at, true);
  }
  if (take_continue()) {
    // Stopped by someone else (SIGSTOP, a debugger): the shell may have
    // changed the terminal meanwhile. The time since the last frame, less a
    // frame's own, was spent stopped.
    on_resumed(last_present_ms_ + kFrameMs, false);
  }
  if (take_resize()) {
    geometry_.read(out_);
    prepare_restore();
    write_str("\033[0m\033[2J");
    redraw_ = true;
  }
}

// Sleeps until the next refresh tick, like waiting for a display's vertical
// sync, so a frame loop that runs as fast as presents allow does not burn a core.
void TerminalConsole::wait_for_tick() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ns = [](const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  if (ns(next_present_) > ns(now)) {
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_present_, nullptr);  // EINTR: go on
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
  int64_t next = ns(next_present_) + kFrameNs;
  if (next < ns(now)) next = ns(now) + kFrameNs;  // late: start ticking from now
  next_present_.tv_sec = static_cast<time_t>(next / 1'000'000'000);
  next_present_.tv_nsec = static_cast<long>(next % 1'000'000'000);
}

// Reads what the keyboard sent into the key queue, without waiting: also when
// the terminal was put back to line mode behind our back (a stop we have not
// yet seen the end of), where a plain read would wait for a whole line.
void TerminalConsole::read_keys() {
  if (in_ < 0) return;
  char buf[64];
  while (keys_.room() > 0) {
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    // A terminal that hung up (its window closed) reads as an end or an error
    // for good, whether or not a SIGHUP came with it: the show ends.
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) {
      lost_ = true;
      return;
    }
    if ((p.revents & POLLIN) == 0) return;
    const int want = keys_.room() < static_cast<int>(sizeof buf) ? keys_.room()
                                                                 : static_cast<int>(sizeof buf);
    const ssize_t n = ::read(in_, buf, static_cast<size_t>(want));
    if (n < 0 && errno == EIO) lost_ = true;
    if (n == 0 && (p.revents & POLLHUP) != 0) lost_ = true;
    if (n <= 0) return;
    keys_.add(buf, static_cast<int>(n), now_ms());
  }
}

void TerminalConsole::init() {
  out_ = STDOUT_FILENO;
  if (::isatty(STDIN_FILENO)) {
    in_ = STDIN_FILENO;
  } else {
    in_ = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
    own_in_ = in_ >= 0;
  }
  charset_ = locale_charset();
  title_stack_ = title_can_be_given_back();
  save_terminal(out_, in_);
  // Sound libraries may print to stderr at any time; while the picture is up
  // that would land in it. Kept off the screen only when stderr is the screen.
  set_stderr_aside();
  install_restore_handlers();
  std::atexit(restore_terminal_for_good);
  take_screen(true);
  clock_gettime(CLOCK_MONOTONIC, &next_present_);
  last_present_ms_ = now_ms();
}

bool TerminalConsole::present(const ConsoleFrame& frame) {
  handle_signals();
  wait_for_tick();
  handle_signals();
  if (lost_) return true;  // nothing more is drawn on a terminal that is gone
  // A terminal (or a link) that has not taken the last frame yet is not given
  // another: this present is dropped, the frame loop goes on, and the next
  // present that goes out shows the latest frame. Keys are still read.
  // Where the terminal answers, the same while it has not answered that it
  // read all but the last frame.
  pollfd room{out_, POLLOUT, 0};
  if (!redraw_ && ::poll(&room, 1, 0) == 0) return poll_escape();
  if (!redraw_ && positions_due_ >= kFramesUnanswered) {
    if (now_ms() - position_asked_ms_ < kPositionWaitMs) return poll_escape();
    // The answers are late or lost: go on. Answers come in the order asked,
    // so any that still come pay off these first, not the questions to come.
    answers_forgotten_ += positions_due_;
    positions_due_ = 0;
  }
  if (frame.size() != picture_) {  // a picture of another size from now on
    picture_ = frame.size();
    bytes_.resize(encode_buffer_size(picture_) + sizeof kAskPosition);
    prepare_restore();
    redraw_ = true;
  }
  // A frame with a colour plane may take more bytes a cell.
  if (frame.has_plane())
    bytes_.resize(
        std::max(bytes_.size(), encode_buffer_size(picture_, true) + sizeof kAskPosition));
  const EncodeArea area = picture_area();
  size_t size = encoder_.encode(redraw_ ? nullptr : &shown_, frame, area, bytes_.data());
  // Asked once to learn whether the terminal answers, then with every frame
  // where it does; only where the answers come back on the keys' terminal.
  if (raw_output_ && in_ >= 0 && (paced_by_answers_ || !position_asked_)) {
    std::memcpy(bytes_.data() + size, kAskPosition, sizeof kAskPosition - 1);
    size += sizeof kAskPosition - 1;
    position_asked_ = true;
    ++positions_due_;
    position_asked_ms_ = now_ms();
    note_answers_due(positions_due_ + answers_forgotten_, true);
  }
  const bool whole = write_all(bytes_.data(), size);
  const bool drew_all = redraw_;
  shown_ = frame;
  redraw_ = !whole;  // what was cut short is drawn again in full
  if (drew_all && area.rows < picture_.rows && !geometry_.fill) write_str(geometry_.clipped_notice(picture_));
  last_present_ms_ = now_ms();
  return poll_escape();
}

// Acts on an answer of the terminal: the last frame's question answered, the
// next frame may go. Other answers (to questions another program asked) are
// dropped.
void TerminalConsole::take_answer(const KeyParser::Key& answer) {
  if (answer.kind != KeyParser::Kind::kPositionReport) return;
  if (answers_forgotten_ > 0) {
    --answers_forgotten_;
  } else {
    if (positions_due_ == 0) return;  // not asked for: a key (Shift+F3) that looks the same
    --positions_due_;
  }
  paced_by_answers_ = true;
  note_answers_due(positions_due_ + answers_forgotten_, false);
}

// Before the terminal is given back: the answers still on their way are read
// and dropped, so that none reaches the shell (or shows, echoed).
void TerminalConsole::drain_answers() {
  if (in_ < 0) return;
  for (;;) {
    const int64_t left = position_asked_ms_ + kAnswerDrainMs - now_ms();
    if (positions_due_ + answers_forgotten_ == 0 || left <= 0 || lost_) return;
    pollfd p{in_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left < 10 ? left : 10));
    read_keys();
    // Keys typed meanwhile go with the answers: the show is over, or stopped.
    for (KeyParser::Key key = keys_.next(now_ms()); key.kind != KeyParser::Kind::kNone;
         key = keys_.next(now_ms()))
      take_answer(key);
  }
}

bool TerminalConsole::poll_escape() {
  handle_signals();  // also while the sound opens: Ctrl-Z stops, a resize redraws
  read_keys();
  if (lost_) return true;
  KeyParser::Key key = keys_.next(now_ms());
  while (KeyParser::is_answer(key.kind)) {
    take_answer(key);
    key = keys_.next(now_ms());
  }
  if (key.kind == KeyParser::Kind::kRedraw) {
    write_str("\033[0m\033[2J");  // whatever else was written on the screen goes too
    redraw_ = true;
  }
  // A user's sound (a picture that fills the screen) also ends on q, and
  // takes the control keys.
  const bool quit = geometry_.fill && key.kind == KeyParser::Kind::kQuit;
  if (geometry_.fill) {
    switch (key.kind) {
      case KeyParser::Kind::kPause: control_ = ControlKey::kPause; break;
      case KeyParser::Kind::kLeft: control_ = ControlKey::kBack; break;
      case KeyParser::Kind::kRight: control_ = ControlKey::kForward; break;
      case KeyParser::Kind::kHelp: control_ = ControlKey::kHelp; break;
      default: break;
    }
  }
  return key.kind == KeyParser::Kind::kEscape || quit;
}

ControlKey TerminalConsole::take_control() {
  const ControlKey key = control_;
  control_ = ControlKey::kNone;
  return key;
}

ScreenInfo TerminalConsole::screen() const {
  return {FrameSize{std::min(geometry_.columns, kMaxTerminalColumns),
                    std::min(geometry_.rows, kMaxTerminalRows)},
          shows_half_blocks(charset_)};
}

void TerminalConsole::set_text_color(int fg, int bg) {
  write_str("\033[0m" + ansi_colors(text_attribute(fg, bg)));  // frames may leave reverse video on
}

void TerminalConsole::message_box(const char* caption, const char* text) {
  const auto draw = [&] {
    write_str(message_box_bytes(caption, text, geometry_.columns, geometry_.rows, charset_));
    redraw_ = false;
  };
  draw();
  // Closed by Enter, Space or the Escape key. Without a keyboard there is
  // nobody to close it, so it does not wait.
  if (in_ < 0) return;
  for (;;) {
    handle_signals();
    if (redraw_) draw();  // resumed after a stop, resized or Ctrl-L: the box is drawn again
    pollfd p{in_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(KeyParser::kEscapeWaitMs / 4));
    read_keys();
    for (KeyParser::Key key = keys_.next(now_ms()); key.kind != KeyParser::Kind::kNone;
         key = keys_.next(now_ms())) {
      take_answer(key);
      if (key.kind == KeyParser::Kind::kEscape) return;
      if (key.kind == KeyParser::Kind::kRedraw) redraw_ = true;
      if (key.kind == KeyParser::Kind::kOther &&
          (key.byte == '\r' || key.byte == '\n' || key.byte == ' '))
        return;
    }
    if ((p.revents & (POLLHUP | POLLERR)) != 0 || lost_) return;
  }
}

void TerminalConsole::close() {
  drain_answers();
  restore_terminal_for_good();
  forget_stderr_copy();
  if (own_in_ && in_ >= 0) ::close(in_);
  in_ = -1;
  remove_restore_handlers();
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

uint16_t text_attribute(int fg, int bg) {
  return static_cast<uint16_t>(static_cast<uint32_t>(fg) + 16u * static_cast<uint32_t>(bg));
}
