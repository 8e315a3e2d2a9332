// Start-up of the player as a user meets it: the time from launching it in an
// 80 x 50 pseudo-terminal to its first frame on the screen (the first bytes
// after it clears the screen), median of 20 launches, with the environment's
// sound setting and with SDL's dummy driver.
//
// Usage: first_frame PLAYER DIR   (DIR holds plumatide.WAV)
#include <limits.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pty_session.h"

namespace {

constexpr int kRuns = 20;

double first_frame_ms(const std::string& player, const std::string& dir,
                      const std::vector<std::string>& env) {
  const auto start = std::chrono::steady_clock::now();
  PtySession s({player}, dir, 80, 50, env);
  const std::string cleared = "\033[2J\033[H";
  double ms = -1;
  while (ms < 0) {
    s.pump(1);
    const size_t at = s.output().find(cleared);
    // The first frame: bytes beyond the set-up (a frame is hundreds of bytes).
    if (at != std::string::npos && s.output().size() > at + cleared.size() + 200) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count();
    }
    if (!s.running() || std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) break;
  }
  s.send("\033");
  s.wait(3000);
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_frame PLAYER DIR\n");
    return 2;
  }
  struct Setting {
    const char* name;
    std::vector<std::string> env;
  } settings[] = {{"environment's sound setting", {}},
                  {"SDL_AUDIODRIVER=dummy", {"SDL_AUDIODRIVER=dummy"}}};
  char player[PATH_MAX];
  if (::realpath(argv[1], player) == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (const Setting& setting : settings) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) times.push_back(first_frame_ms(player, argv[2], setting.env));
    std::printf("first frame, %s: median %.1f ms (min %.1f, max %.1f) over %d launches\n",
                setting.name, median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), kRuns);
  }
}
