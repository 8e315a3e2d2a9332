// The player on a real sound server, private (its own runtime directory, no
// autospawn) with a null sink: PulseAudio through SDL's pulse driver, and
// PipeWire through SDL's pulse driver (pipewire-pulse) and its native pipewire
// driver. The sink's monitor is recorded, and the recording must be the file,
// sample for sample in shape, with no gap; the server lists the stream under
// the program's name.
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
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "player/sound/sound_decoder.h"
#include "support/pty_session.h"
#include "support/show_file.h"
#include "support/temp_dir.h"

namespace {

// The left channel of a two-channel float recording. The sink is recorded as
// it is, in two channels: a mix-down to one would pass through the server's
// channel mixer, whose fractional-sample resampling changes what lies near
// 22 kHz, where the demo has much of its energy.
std::vector<float> read_left(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<float> v(bytes.size() / (2 * sizeof(float)));
  for (size_t i = 0; i < v.size(); ++i)
    std::memcpy(&v[i], bytes.data() + 2 * i * sizeof(float), sizeof(float));
  return v;
}

size_t first_sound(const std::vector<float>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (std::fabs(v[i]) > 1e-4f) return i;
  }
  return v.size();
}

struct Route {
  SoundServerKind server;
  const char* driver;  // SDL_AUDIODRIVER
  const char* name;
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

class SoundServer : public testing::TestWithParam<Route> {};

TEST_P(SoundServer, WhatIsPlayedIsTheFileWithoutGaps) {
  const Route route = GetParam();
  if (!PrivateSoundServer::installed(route.server))
    GTEST_SKIP() << "not installed here (scripts/test.sh installs PulseAudio and PipeWire "
                    "where no sound server is)";
  TempDir dir;
  PrivateSoundServer server(dir.path().string(), route.server);
  ASSERT_TRUE(server.ready()) << server.log();
  const std::vector<std::string>& env = server.env();

  // The show, and the sink's monitor recorded meanwhile.
  const std::string wav_dir = (dir / "show").string();
  ::mkdir(wav_dir.c_str(), 0700);
  ASSERT_TRUE(write_show_file(wav_dir, SYNTH_PATH));
  const std::string recording = (dir / "monitor.raw").string();
  const pid_t recorder = start_program(
      {"parec", "-d", "nul.monitor", "--format=float32le", "--rate=44100", "--channels=2", "--raw"},
      env, recording, (dir / "parec.log").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string err = (dir / "player.err").string();
  std::vector<std::string> player_env = env;
  player_env.push_back(std::string("SDL_AUDIODRIVER=") + route.driver);
  {
    PtySession s({"/bin/sh", "-c", std::string("exec '") + PLAYER_PATH + "' 2>'" + err + "'"},
                 wav_dir, 80, 50, player_env);
    s.pump(2500);
    ASSERT_TRUE(server.run("streams", {"pactl", "list", "sink-inputs"})) << server.log();
    EXPECT_NE(read_file(dir / "streams.out").find("application.name = \"plumatide-player\""),
              std::string::npos)
        << read_file(dir / "streams.out");
    s.pump(2500);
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
  const std::vector<float> heard = read_left(recording);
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

INSTANTIATE_TEST_SUITE_P(Routes, SoundServer,
                         testing::Values(Route{SoundServerKind::kPulseAudio, "pulseaudio",
                                               "PulseAudio"},
                                         Route{SoundServerKind::kPipeWire, "pulseaudio",
                                               "PipeWirePulse"},
                                         Route{SoundServerKind::kPipeWire, "pipewire",
                                               "PipeWireNative"}),
                         [](const testing::TestParamInfo<Route>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
