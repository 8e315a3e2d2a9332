// The show over a slow link: the player runs in an 80 x 50 pseudo-terminal
// whose far end is read at a fixed rate (32 kB/s by default, an ssh session
// over a poor line) into a terminal emulator (libvterm, which answers the
// player's questions as xterm does), and once more read as fast as it comes.
// Every 20 ms the slow screen is compared with the fast run's screens: the one
// that matches it best (fewest cells apart) says how far behind the slow
// screen is. Then Escape is sent, and the time until the slow screen shows the
// cursor again (the terminal given back) is measured.
//
// Goals: the slow screen at most 0.3 s behind the fast one; Escape shown
// within 0.3 s.
//
// Usage: slow_link PLAYER [DIR [BYTES_PER_SECOND [SECONDS]]]
//   (DIR holds plumatide.WAV, default .; 32000 bytes a second; 20 s of the show)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 80, kRows = 50;
constexpr double kSnapshotSeconds = 0.02;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Snapshot {
  double at;                    // seconds since the player started
  std::vector<uint32_t> cells;  // what each cell shows: character, colours
};

struct Run {
  std::vector<Snapshot> screens;
  double escape_shown = -1;  // seconds from Escape to the cursor shown again
  long bytes = 0;
};

struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  int master;
  bool cursor_visible = true;
};

int on_termprop(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<Emulator*>(user)->cursor_visible = value->boolean;
  return 1;
}

// The emulator's answers (mode reports, attributes, the cursor's position) go
// back to the player at once, as a terminal's would.
void on_output(const char* bytes, size_t size, void* user) {
  const int master = *static_cast<int*>(user);
  while (size > 0) {
    const ssize_t n = ::write(master, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// What each cell shows: its character and colours as seen (reverse video
// swaps them; a blank, or a glyph in its own background colour, shows only
// the background; the terminal's own background counts as black).
std::vector<uint32_t> cells_of(VTermScreen* screen) {
  std::vector<uint32_t> cells(kColumns * kRows);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      VTermScreenCell c;
      vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
      uint32_t fg = VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : 7;
      uint32_t bg = VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : 0;
      if (c.attrs.reverse) std::swap(fg, bg);
      uint32_t ch = c.chars[0] == 0 || c.chars[0] == 0xA0 ? ' ' : c.chars[0];
      if (fg == bg) ch = ' ';
      if (ch == ' ') fg = 0;
      cells[static_cast<size_t>(x + kColumns * y)] = ch << 16 | fg << 8 | bg;
    }
  }
  return cells;
}

// Runs the show for seconds, its output read at rate bytes a second (0: as it
// comes), then Escape.
Run run(const char* player, const char* dir, long rate, double seconds) {
  Run result;
  int master;
  winsize ws{};
  ws.ws_col = kColumns;
  ws.ws_row = kRows;
  const auto start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (::chdir(dir) != 0) _exit(127);
    ::setenv("TERM", "xterm", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::execl(player, player, static_cast<char*>(nullptr));
    _exit(127);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  Emulator e{vterm_new(kRows, kColumns), nullptr, master};
  vterm_set_utf8(e.vt, 1);
  e.screen = vterm_obtain_screen(e.vt);
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = on_termprop;
  vterm_screen_set_callbacks(e.screen, &callbacks, &e);
  vterm_screen_reset(e.screen, 1);
  vterm_output_set_callback(e.vt, on_output, &e.master);

  double budget = 0;  // bytes the link may carry now
  double last_tick = 0, next_snapshot = 0, escape_at = -1;
  char buf[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, 2);
    const double now = seconds_since(start);
    if (rate > 0) {
      budget = std::min(budget + (now - last_tick) * static_cast<double>(rate),
                        static_cast<double>(rate) / 50);  // a link holds no more than 20 ms
    }
    last_tick = now;
    size_t want = rate > 0 ? static_cast<size_t>(budget) : sizeof buf;
    want = std::min(want, sizeof buf);
    if (want > 0) {
      const ssize_t n = ::read(master, buf, want);
      if (n < 0 && errno != EAGAIN) break;  // EIO: the player has gone
      if (n > 0) {
        budget -= static_cast<double>(n);
        result.bytes += n;
        vterm_input_write(e.vt, buf, static_cast<size_t>(n));
      }
    }
    if (escape_at < 0 && now >= next_snapshot) {
      result.screens.push_back({now, cells_of(e.screen)});
      next_snapshot += kSnapshotSeconds;
    }
    if (escape_at < 0 && now >= seconds) {
      escape_at = now;
      const char escape = '\033';
      if (::write(master, &escape, 1) != 1) break;
    }
    if (escape_at >= 0 && result.escape_shown < 0 && e.cursor_visible)
      result.escape_shown = now - escape_at;
    if (escape_at >= 0 && now - escape_at > 10) break;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  vterm_free(e.vt);
  return result;
}

int cells_apart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// Each screen of run from 2 s on against the reference's screens up to 2 s
// before it and 0.1 s after: the latest of those fewest cells apart says how
// far behind it is.
void report(const char* what, const Run& reference, const Run& run) {
  std::vector<double> lags, apart;
  for (const Snapshot& s : run.screens) {
    if (s.at < 2) continue;
    int best = 1 << 30;
    double best_at = 0;
    for (const Snapshot& f : reference.screens) {
      if (f.at < s.at - 2 || f.at > s.at + 0.1) continue;
      const int d = cells_apart(s.cells, f.cells);
      if (d <= best) {
        best = d;
        best_at = f.at;
      }
    }
    lags.push_back(s.at - best_at);
    apart.push_back(best);
  }
  const auto within = std::count_if(lags.begin(), lags.end(), [](double l) { return l <= 0.3; });
  std::printf(
      "%s: behind the fast one by median %.2f s, 95th percentile %.2f s, 99th %.2f s, worst "
      "%.2f s; within 0.3 s: %.1f%% of %zu screens (goal: all); cells apart at the best match: "
      "median %.0f of %d\n",
      what, percentile(lags, 0.5), percentile(lags, 0.95), percentile(lags, 0.99),
      percentile(lags, 1), 100.0 * static_cast<double>(within) / static_cast<double>(lags.size()),
      lags.size(), percentile(apart, 0.5), kColumns * kRows);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: slow_link PLAYER [DIR [BYTES_PER_SECOND [SECONDS]]]\n");
    return 2;
  }
  const char* player = argv[1];
  const char* dir = argc > 2 ? argv[2] : ".";
  const long rate = argc > 3 ? std::atol(argv[3]) : 32000;
  const double seconds = argc > 4 ? std::atof(argv[4]) : 20;

  // A second fast run shows how far two runs at the same speed differ.
  const Run fast = run(player, dir, 0, seconds);
  const Run again = run(player, dir, 0, seconds);
  const Run slow = run(player, dir, rate, seconds);
  std::printf("link: %ld bytes/s, %.0f s of the show; bytes read %.1f kB/s fast, %.1f kB/s slow\n",
              rate, seconds, fast.bytes / seconds / 1000, slow.bytes / seconds / 1000);
  report("a second fast run", fast, again);
  report("the slow run", fast, slow);
  std::printf("Escape to the terminal given back: fast %.3f s, slow %.3f s (goal <= 0.3 s)\n",
              fast.escape_shown, slow.escape_shown);
  return 0;
}
