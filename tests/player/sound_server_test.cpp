// The player on a real sound server: a private PulseAudio daemon (its own
// runtime directory, no autospawn) with a null sink; the player plays through
// SDL's pulse driver, the sink's monitor is recorded, and the recording must be
// the file, sample for sample in shape, with no gap.
#include "support/sound_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "player/sound/sound_decoder.h"
#include "support/pty_session.h"
#include "support/show_file.h"
#include "support/temp_dir.h"

namespace {

std::vector<float> read_floats(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<float> v(bytes.size() / sizeof(float));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

size_t first_sound(const std::vector<float>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (std::fabs(v[i]) > 1e-4f) return i;
  }
  return v.size();
}

TEST(SoundServer, WhatIsPlayedIsTheFileWithoutGaps) {
  if (!on_path("pulseaudio") || !on_path("parec"))
    GTEST_SKIP() << "no PulseAudio here (scripts/test.sh installs it where no sound server is)";
  TempDir dir;
  const PrivateSoundServer server(dir.path().string());
  ASSERT_TRUE(server.ready()) << server.log();
  const std::vector<std::string>& env = server.env();

  // The show, and the sink's monitor recorded meanwhile.
  const std::string wav_dir = (dir / "show").string();
  ::mkdir(wav_dir.c_str(), 0700);
  ASSERT_TRUE(write_show_file(wav_dir, SYNTH_PATH));
  const std::string recording = (dir / "monitor.raw").string();
  const pid_t recorder = start_program(
      {"parec", "-d", "nul.monitor", "--format=float32le", "--rate=44100", "--channels=1", "--raw"},
      env, recording, (dir / "parec.log").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string err = (dir / "player.err").string();
  std::vector<std::string> player_env = env;
  player_env.push_back("SDL_AUDIODRIVER=pulseaudio");
  {
    PtySession s({"/bin/sh", "-c", std::string("exec '") + PLAYER_PATH + "' 2>'" + err + "'"},
                 wav_dir, 80, 50, player_env);
    s.pump(5000);
    s.send("\033");
    ASSERT_EQ(s.wait(3000), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  stop_program(recorder);
  EXPECT_EQ(read_file(err), "") << "the sound played: no silent line";

  // The file as the player plays it, and the recording, aligned on their first sound.
  DecodedSound sound;
  std::string error;
  ASSERT_TRUE(decode_sound_file((dir / "show" / "plumatide.WAV").c_str(), sound, error)) << error;
  const std::vector<float> heard = read_floats(recording);
  const size_t a = first_sound(sound.samples), b = first_sound(heard);
  ASSERT_LT(b, heard.size()) << "nothing was heard";
  // Until the show was ended, every 50 ms window with sound in it must match
  // the file: a gap (an underrun) would shift all that follows and break it.
  size_t end = heard.size();
  while (end > b && std::fabs(heard[end - 1]) <= 1e-4f) --end;
  constexpr size_t kWindow = 2205;
  int windows = 0;
  for (size_t at = 0; b + at + 2 * kWindow <= end && a + at + kWindow <= sound.samples.size();
       at += kWindow) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < kWindow; ++i) {
      const double x = sound.samples[a + at + i], y = heard[b + at + i];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    if (xx < 1e-6) continue;  // silence between strokes
    ++windows;
    ASSERT_GT(xy / std::sqrt(xx * yy + 1e-30), 0.99)
        << "window at " << (b + at) / 44100.0 << " s of the recording";
  }
  EXPECT_GT(windows, 30) << "at least 1.5 s of sound compared";
}

}  // namespace
