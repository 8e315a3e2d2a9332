// Picture against sound, on a real sound server: the player plays through a
// private PulseAudio's null sink while its monitor is recorded through parec
// (timed as the samples arrive, with a 5 ms recording latency asked for), and
// its screen is read back from an 80 x 50 pseudo-terminal every millisecond.
// Each time a stroke begins, column 79 turns from dark to lit; the same
// onset is heard in the recording. Prints the median of (seen - heard) over
// the onsets found in the first seconds of the show: positive, the picture
// comes after the sound.
//
// Usage: sync_offset PLAYER DIR   (DIR holds plumatide.WAV)
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 44100;
constexpr double kShowSeconds = 8;

double seconds_since(Clock::time_point origin, Clock::time_point t) {
  return std::chrono::duration<double>(t - origin).count();
}

// The monitor as it arrives: the samples, and after each read the time and
// how many samples had arrived by then.
struct Recording {
  std::vector<float> samples;
  std::vector<std::pair<double, size_t>> arrivals;
  std::mutex lock;
};

// When sample k was heard: the arrival of the read that brought it, less the
// samples after it in that read.
double heard_at(const Recording& r, size_t k) {
  for (const auto& [t, total] : r.arrivals) {
    if (total > k) return t - static_cast<double>(total - k) / kRate;
  }
  return -1;
}

// Onsets in the recording: 5 ms windows whose RMS rises above on after at
// least 50 ms below off.
std::vector<size_t> sound_onsets(const std::vector<float>& s, double on, double off) {
  constexpr size_t kWin = 220;
  std::vector<size_t> out;
  int quiet = 0;
  for (size_t at = 0; at + kWin <= s.size(); at += kWin) {
    double e = 0;
    for (size_t i = 0; i < kWin; ++i) e += static_cast<double>(s[at + i]) * s[at + i];
    const double rms = std::sqrt(e / kWin);
    if (rms > on && quiet >= 10) {
      // The first sample of the window above the quiet level.
      size_t k = at;
      while (k < at + kWin && std::fabs(s[k]) < off) ++k;
      out.push_back(k);
    }
    quiet = rms < off ? quiet + 1 : 0;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: sync_offset PLAYER DIR\n");
    return 2;
  }
  char player[PATH_MAX];
  if (::realpath(argv[1], player) == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  TempDir tmp;
  const PrivateSoundServer server(tmp.path().string());
  if (!server.ready()) {
    std::fprintf(stderr, "sync_offset: the sound server did not start:\n%s", server.log().c_str());
    return 1;
  }

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 1;
  const pid_t recorder = ::fork();
  if (recorder == 0) {
    for (const std::string& e : server.env()) ::putenv(const_cast<char*>(e.c_str()));
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::execlp("parec", "parec", "-d", "nul.monitor", "--format=float32le", "--rate=44100",
             "--channels=1", "--raw", "--latency-msec=5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  const Clock::time_point origin = Clock::now();
  Recording rec;
  std::thread reader([&] {
    std::vector<char> buf(4096);
    std::string pending;
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buf.data(), buf.size());
      if (n <= 0) break;
      const double t = seconds_since(origin, Clock::now());
      pending.append(buf.data(), static_cast<size_t>(n));
      const size_t whole = pending.size() / sizeof(float) * sizeof(float);
      std::lock_guard<std::mutex> hold(rec.lock);
      const size_t before = rec.samples.size();
      rec.samples.resize(before + whole / sizeof(float));
      std::memcpy(rec.samples.data() + before, pending.data(), whole);
      pending.erase(0, whole);
      rec.arrivals.push_back({t, rec.samples.size()});
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::vector<std::string> env = server.env();
  env.push_back("SDL_AUDIODRIVER=pulseaudio");
  std::vector<double> seen;
  {
    PtySession s({player}, argv[2], 80, 50, env);
    bool lit = false;
    const Clock::time_point start = Clock::now();
    while (seconds_since(start, Clock::now()) < kShowSeconds) {
      s.pump(1);
      const bool now_lit = column_lit(s, 79);
      if (now_lit && !lit) seen.push_back(seconds_since(origin, Clock::now()));
      lit = now_lit;
    }
    s.send("\033");
    s.wait(3000);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(recorder, SIGTERM);
  ::waitpid(recorder, nullptr, 0);
  reader.join();
  ::close(pipe_fds[0]);

  std::vector<double> heard;
  for (size_t k : sound_onsets(rec.samples, 0.003, 0.0005)) heard.push_back(heard_at(rec, k));
  std::vector<double> offsets;
  for (double t : seen) {
    double best = 1e9;
    for (double h : heard) {
      if (std::fabs(t - h) < std::fabs(best)) best = t - h;
    }
    if (std::fabs(best) < 0.15) offsets.push_back(best);
  }
  if (offsets.empty()) {
    std::printf("sync: no onsets matched (%zu seen, %zu heard)\n", seen.size(), heard.size());
    return 1;
  }
  std::sort(offsets.begin(), offsets.end());
  std::printf(
      "picture minus sound at stroke onsets: median %+.1f ms (%zu onsets matched of %zu seen, "
      "%zu heard; from %+.1f to %+.1f ms; goal within +-20 ms)\n",
      offsets[offsets.size() / 2] * 1000, offsets.size(), seen.size(), heard.size(),
      offsets.front() * 1000, offsets.back() * 1000);
}
