// The whole show, in an 80 x 50 pseudo-terminal, with the real console
// device, sound engine and clock: CPU used, frames presented per second,
// 1/50 s columns added, and bytes written per second.
//
// Usage: show_in_pty   (run where plumatide.WAV is)
#include <pty.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "player/clock.h"
#include "player/run_player.h"
#include "player/sound/sound_engine.h"
#include "player/spectrogram.h"
#include "player/terminal/terminal_console.h"

namespace {

struct Counts {
  long presents = 0;
  long columns = 0;
  long gaps_over_20ms = 0;  // presents that came more than 20 ms after the one before
  long longest_gap_us = 0;
};

Counts counts;
float seen_step = 0;

// The terminal device, counting presents and the columns the scroller added.
const ConsoleDevice kCounting{
    init_console,
    [] {
      static auto last = std::chrono::steady_clock::now();
      const auto now = std::chrono::steady_clock::now();
      const long gap = static_cast<long>(
          std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
      if (counts.presents > 0 && gap > 20000) ++counts.gaps_over_20ms;
      if (counts.presents > 0 && gap > counts.longest_gap_us) counts.longest_gap_us = gap;
      last = now;
      ++counts.presents;
      if (last_step != seen_step) {
        seen_step = last_step;
        ++counts.columns;
      }
      return present_frame();
    },
    show_message_box,
    restore_console,
    poll_escape,
};

}  // namespace

int main() {
  int report[2];
  if (pipe(report) != 0) return 1;
  int master;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 50;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    close(report[0]);
    use_console_device(&kCounting);
    use_clock(monotonic_clock());
    SoundEngine audio;
    const int status = run_player(audio);
    console_device().close();
    if (write(report[1], &counts, sizeof counts) != sizeof counts) return 1;
    return status;
  }
  close(report[1]);
  long bytes = 0;
  char buf[65536];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) bytes += n;  // EIO once the child has gone
  int status;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Counts got{};
  if (read(report[0], &got, sizeof got) != sizeof got) {
    std::fprintf(stderr, "show_in_pty: the player did not report (status %d)\n", status);
    return 1;
  }
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  std::printf("show: %.1f s wall, %.2f s CPU = %.1f%% of one core (goal <= 5%%)\n", wall, cpu,
              100 * cpu / wall);
  std::printf("presents: %ld = %.1f per second (goal >= 50)\n", got.presents, got.presents / wall);
  std::printf(
      "columns added: %ld (goal >= 2999); gaps between presents over 20 ms: %ld, longest %.1f ms\n",
      got.columns, got.gaps_over_20ms, got.longest_gap_us / 1000.0);
  std::printf("bytes written: %ld = %.0f per second\n", bytes, bytes / wall);
  return 0;
}
