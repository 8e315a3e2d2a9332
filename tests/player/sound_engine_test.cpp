// The real sound engine end to end, on SDL's dummy driver (no sound device
// needed): a 1 kHz sine file plays, and the spectrum follows playback.
#include "player/sound/sound_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "player/sound/decoder_thread.h"
#include "player/sound/spectrum_analyzer.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace {

TEST(SoundEngine, SpectrumFollowsPlaybackAndIsSilentOtherwise) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir;
  // Band 23 is centred on 23 * 44100 / 1024 = 990.5 Hz; half-scale sine, 3 s.
  const double hz = 23 * 44100.0 / 1024;
  std::vector<int16_t> samples(3 * 44100);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(
        16384 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 44100));
  }
  write_file(dir / "tone.WAV", make_wav(WavFields{}, pcm16(samples)));

  SoundEngine engine;
  engine.init();
  EXPECT_EQ(
      engine.open_stream((dir / "missing.WAV").c_str(), nullptr, SoundLength::kFirst60Seconds),
      nullptr);
  AudioStream* stream =
      engine.open_stream((dir / "tone.WAV").c_str(), nullptr, SoundLength::kFirst60Seconds);
  ASSERT_NE(stream, nullptr);
  engine.set_analysis(true);
  for (int k = 0; k < kSpectrumBands; ++k) ASSERT_EQ(engine.spectrum()[k], 0.0f) << "before play";

  engine.play(stream);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const float* bands = engine.spectrum();
  EXPECT_NEAR(bands[23], 0.5 * kSpectrumGain, 0.02);
  EXPECT_LT(bands[40], 0.01);

  engine.set_analysis(false);
  for (int k = 0; k < kSpectrumBands; ++k) ASSERT_EQ(engine.spectrum()[k], 0.0f) << "analysis off";
  engine.close_stream(stream);
  engine.close();
}

// A show ended by Escape leaves without closing the engine. Once the engine is
// gone, SDL's callback, which reads it, must not run again (under the address
// sanitizer a callback into the freed engine fails this test).
TEST(SoundEngine, OnceDestroyedWhilePlayingItsCallbackNoLongerRuns) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir;
  write_file(dir / "hum.WAV", make_wav(WavFields{}, pcm16(std::vector<int16_t>(44100, 1000))));
  auto engine = std::make_unique<SoundEngine>();
  engine->init();
  AudioStream* stream =
      engine->open_stream((dir / "hum.WAV").c_str(), nullptr, SoundLength::kFirst60Seconds);
  ASSERT_NE(stream, nullptr);
  engine->play(stream);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  engine.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // five callbacks' time
  finish_decoding(stream);  // the player leaves the stream to the end of the process
}

// Seeking and pausing a file played whole, on the dummy driver's real-time
// clock: second k of the file is a tone in band 20 + 10 k, so the spectrum
// says which second plays.
TEST(SoundEngine, SeeksAndPausesAFilePlayedWhole) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir;
  std::vector<int16_t> samples(10 * 44100);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double hz = (20 + 10 * static_cast<double>(i / 44100)) * 44100.0 / 1024;
    samples[i] = static_cast<int16_t>(
        16384 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 44100));
  }
  write_file(dir / "steps.WAV", make_wav(WavFields{}, pcm16(samples)));
  const auto loudest_band = [](const float* bands) {
    return static_cast<int>(std::max_element(bands, bands + kSpectrumBands) - bands);
  };
  const auto wait_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

  SoundEngine engine;
  engine.init();
  AudioStream* stream = engine.open_stream((dir / "steps.WAV").c_str(), nullptr, SoundLength::kWhole);
  ASSERT_NE(stream, nullptr);
  EXPECT_DOUBLE_EQ(engine.length_seconds(stream), 10.0);
  engine.set_analysis(true);
  engine.play(stream);
  wait_ms(400);
  // Within the second the spectrum says (the machine may be slow, not fast).
  const auto within = [&](double from, double to) {
    const double t = engine.played_seconds(stream);
    return t >= from && t < to;
  };
  EXPECT_TRUE(within(0.3, 1.0));
  EXPECT_EQ(loudest_band(engine.spectrum()), 20);

  ASSERT_TRUE(engine.seek(stream, 5.0));
  wait_ms(300);
  EXPECT_TRUE(within(5.2, 6.0));
  EXPECT_EQ(loudest_band(engine.spectrum()), 70);

  engine.pause(stream, true);
  wait_ms(100);
  const double paused_at = engine.played_seconds(stream);
  wait_ms(400);
  EXPECT_NEAR(engine.played_seconds(stream), paused_at, 0.01) << "paused";
  engine.pause(stream, false);

  ASSERT_TRUE(engine.seek(stream, -100.0));  // kept within the sound: its start
  wait_ms(300);
  EXPECT_TRUE(within(0.2, 1.0));
  EXPECT_EQ(loudest_band(engine.spectrum()), 20);

  ASSERT_TRUE(engine.seek(stream, 100.0));  // its end: the sound ends
  for (int waited = 0; waited < 100 && !engine.ended(stream); ++waited) wait_ms(10);
  EXPECT_TRUE(engine.ended(stream));
  EXPECT_EQ(engine.stream_error(stream), nullptr);
  engine.close_stream(stream);

  // The demo's first 60 seconds do not seek.
  AudioStream* demo =
      engine.open_stream((dir / "steps.WAV").c_str(), nullptr, SoundLength::kFirst60Seconds);
  ASSERT_NE(demo, nullptr);
  EXPECT_FALSE(engine.seek(demo, 1.0));
  engine.close_stream(demo);
  engine.close();
}

}  // namespace
