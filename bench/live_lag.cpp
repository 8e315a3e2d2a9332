// How far the picture trails a live stream that runs fast: a WAV stream is
// written into `player -` (through a named pipe) at speed times real time,
// in 10 ms pieces, as a recorder whose clock runs fast would; every 2 s of
// sound it holds a 100 ms tone after silence. The player plays into a private
// PulseAudio's null sink, whose clock is the machine's (SDL's dummy driver
// where PulseAudio is not installed: it runs 1% fast itself, taking 2048
// samples every 46 ms, and hides most of the drift). The player's screen is read
// back from an 80 x 50 pseudo-terminal every millisecond: a tone is seen when
// the rightmost column turns from dark to lit. Prints, for the first and the
// last 10 s, the median of (seen - written): how long after the tone's first
// sample was written the picture showed it.
//
// Usage: live_lag PLAYER [SECONDS [SPEED]]   (defaults: 60 s at 1.01)
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kPiece = 441;           // 10 ms
constexpr int kTonePeriod = 2 * kRate;
constexpr int kToneLength = kRate / 10;

double seconds_since(Clock::time_point origin, Clock::time_point t) {
  return std::chrono::duration<double>(t - origin).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: live_lag PLAYER [SECONDS [SPEED]]\n");
    return 2;
  }
  char player[PATH_MAX];
  if (::realpath(argv[1], player) == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
  const double speed = argc > 3 ? std::atof(argv[3]) : 1.01;
  std::signal(SIGPIPE, SIG_IGN);
  TempDir tmp;
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"};
  std::unique_ptr<PrivateSoundServer> server;
  if (PrivateSoundServer::installed(SoundServerKind::kPulseAudio)) {
    server = std::make_unique<PrivateSoundServer>(tmp.path().string());
    if (!server->ready()) {
      std::fprintf(stderr, "live_lag: the sound server did not start:\n%s", server->log().c_str());
      return 1;
    }
    env = server->env();
    env.push_back("SDL_AUDIODRIVER=pulseaudio");
  }
  const std::string fifo = (tmp / "live.wav").string();
  if (::mkfifo(fifo.c_str(), 0600) != 0) return 1;

  // The tones' first samples, as the times they were written.
  std::vector<double> written;
  std::atomic<bool> stop{false};
  const Clock::time_point origin = Clock::now();
  std::thread source([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    WavFields endless;
    endless.data_size = 0xFFFFFFFF;
    const std::string header = make_wav(endless, "");
    if (::write(fd, header.data(), header.size()) < 0) return;
    const Clock::time_point start = Clock::now();
    std::vector<int16_t> piece(kPiece);
    for (long at = 0; !stop && at < static_cast<long>(seconds * kRate * speed); at += kPiece) {
      // This piece is due once the source's clock, speed times real time, has made it.
      std::this_thread::sleep_until(
          start + std::chrono::duration<double>(static_cast<double>(at + kPiece) / kRate / speed));
      for (int i = 0; i < kPiece; ++i) {
        const long k = (at + i) % kTonePeriod;
        piece[static_cast<size_t>(i)] =
            k < kToneLength ? static_cast<int16_t>(16000 * std::sin(2 * std::numbers::pi * 1000 *
                                                                    static_cast<double>(k) / kRate))
                            : 0;
      }
      const std::string bytes = pcm16(piece);
      if (::write(fd, bytes.data(), bytes.size()) < 0) break;
      if (at % kTonePeriod == 0) written.push_back(seconds_since(origin, Clock::now()));
    }
    ::close(fd);
  });

  std::vector<double> seen;
  {
    PtySession s({"/bin/sh", "-c", "exec \"$0\" - < \"$1\"", player, fifo}, tmp.path().string(),
                 80, 50, env);
    bool lit = true;  // a tone is seen only after dark
    while (s.running() && seconds_since(origin, Clock::now()) < seconds + 1) {
      s.pump(1);
      const bool now_lit = column_lit(s, 79);
      if (now_lit && !lit) seen.push_back(seconds_since(origin, Clock::now()));
      lit = now_lit;
    }
    stop = true;
    s.send("\033");
    s.wait(3000);
  }
  source.join();

  // Each tone written, matched to the first sighting after it.
  std::vector<double> early, late;
  size_t matched = 0;
  for (double w : written) {
    const auto it = std::lower_bound(seen.begin(), seen.end(), w);
    if (it == seen.end() || *it - w > 1.9) continue;  // missed, or the next tone's
    ++matched;
    if (w < 10) early.push_back(*it - w);
    if (w >= seconds - 10) late.push_back(*it - w);
  }
  std::printf(
      "picture behind what was written, %.0f s of a stream at %.3fx: median %.0f ms in the first "
      "10 s, %.0f ms in the last 10 s (%zu of %zu tones seen, on %s; goal at most 200 ms)\n",
      seconds, speed, median(early) * 1000, median(late) * 1000, matched, written.size(),
      server ? "PulseAudio" : "SDL's dummy driver");
}
