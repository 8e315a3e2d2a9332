#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "player/sound/sound_decoder.h"
#include "player/sound/spectrum_analyzer.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace {

std::vector<float> sine(double hz, double amplitude, int count) {
  std::vector<float> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    s[static_cast<size_t>(i)] =
        static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / 44100));
  }
  return s;
}

TEST(Spectrum, PureSineLandsInItsBandAtItsAmplitude) {
  SpectrumAnalyzer analyzer;
  struct Case {
    int band;
    double amplitude;
  } cases[] = {{20, 1.0}, {45, 0.5}, {100, 0.02}};
  for (const Case& c : cases) {
    const std::vector<float> s = sine(c.band * 44100.0 / 1024, c.amplitude, 8192);
    const float* bands = analyzer.analyse(s.data(), static_cast<long>(s.size()), 5000);
    EXPECT_NEAR(bands[c.band], c.amplitude, 0.01 * c.amplitude) << "band " << c.band;
    EXPECT_LT(bands[c.band + 3], 0.01 * c.amplitude);
    EXPECT_LT(bands[c.band - 3], 0.01 * c.amplitude);
  }
}

TEST(Spectrum, SilenceAndPositionsOutsideTheSoundReadZero) {
  SpectrumAnalyzer analyzer;
  const std::vector<float> quiet(4096, 0.0f);
  const std::vector<float> loud = sine(1000, 1.0, 4096);
  for (const float* bands :
       {analyzer.analyse(quiet.data(), 4096, 3000), analyzer.analyse(loud.data(), 4096, 0),
        analyzer.analyse(loud.data(), 4096, 4096 + 1024), analyzer.silence()}) {
    for (int k = 0; k < kSpectrumBands; ++k) ASSERT_EQ(bands[k], 0.0f) << k;
  }
}

// The analyser against a plain DFT in double precision, on a sound with all
// that the show meets: chirps like the score's, a quiet sine, a full-scale
// sine and noise, at windows wholly inside the sound and running off either
// end. A sine of amplitude 1.0 reads 1.0 at its band; every band must agree
// within 2e-6 of that (the FFT works in 32-bit floats; the show's smallest
// visible step, one colour level of 64 after the scroller's gain of 30, is
// about 5e-4).
TEST(Spectrum, MatchesAPlainDftInEveryBand) {
  constexpr int kCount = 20000;
  std::vector<float> s(kCount);
  uint32_t noise = 12345;
  for (int i = 0; i < kCount; ++i) {
    const double t = i / 44100.0;
    noise = noise * 1664525u + 1013904223u;
    const double chirp = 0.3 * std::sin(2 * std::numbers::pi * (300 * t + 2000 * t * t));
    const double quiet = 0.001 * std::sin(2 * std::numbers::pi * 1234.5 * t);
    const double loud = i > 12000 ? 0.6 * std::sin(2 * std::numbers::pi * 517 * t) : 0.0;
    s[static_cast<size_t>(i)] =
        static_cast<float>(chirp + quiet + loud + 0.05 * (noise / 4294967296.0 - 0.5));
  }
  constexpr int kWindow = SpectrumAnalyzer::kWindow;
  std::vector<double> hann(kWindow);
  for (int n = 0; n < kWindow; ++n) {
    hann[static_cast<size_t>(n)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kWindow);
  }
  SpectrumAnalyzer analyzer;
  for (long position : {300L, 1024L, 5000L, 13111L, kCount + 700L}) {
    const float* bands = analyzer.analyse(s.data(), kCount, position);
    for (int k = 0; k < kSpectrumBands; ++k) {
      double re = 0, im = 0;
      for (int n = 0; n < kWindow; ++n) {
        const long i = position - kWindow + n;
        if (i < 0 || i >= kCount) continue;
        const double x = s[static_cast<size_t>(i)] * hann[static_cast<size_t>(n)];
        const double phase = 2 * std::numbers::pi * k * n / kWindow;
        re += x * std::cos(phase);
        im -= x * std::sin(phase);
      }
      const double expected = std::hypot(re, im) * 4 / kWindow;
      ASSERT_NEAR(bands[k], expected, 2e-6) << "position " << position << ", band " << k;
    }
  }
}

TEST(SoundDecoder, ReadsTheSynthFormatAlsoWithBlockAlignFour) {
  const std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768, 0};
  for (uint16_t align : {2, 4}) {
    WavFields f;
    f.block_align = align;
    const std::string wav = make_wav(f, pcm16(samples));
    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(
        decode_sound_memory(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), sound, error))
        << "block align " << align << ": " << error;
    ASSERT_EQ(sound.samples.size(), samples.size());
    EXPECT_FLOAT_EQ(sound.samples[1], 1000 / 32768.0f);
    EXPECT_FLOAT_EQ(sound.samples[4], -1.0f);
  }
}

// 70 s of stereo at 48 kHz, left +0.5, right -0.25: mono 0.125 once mixed down.
std::string seventy_seconds_of_stereo() {
  const int frames = 70 * 48000;
  std::string data;
  data.reserve(static_cast<size_t>(frames) * 4);
  for (int i = 0; i < frames; ++i) {
    put_le(data, static_cast<uint16_t>(16384), 2);
    put_le(data, static_cast<uint16_t>(static_cast<int16_t>(-8192)), 2);
  }
  WavFields f;
  f.channels = 2;
  f.rate = 48000;
  return make_wav(f, data);
}

TEST(SoundDecoder, MixesDownResamplesAndKeepsSixtySeconds) {
  const std::string wav = seventy_seconds_of_stereo();
  DecodedSound sound;
  std::string error;
  ASSERT_TRUE(
      decode_sound_memory(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), sound, error))
      << error;
  // The resampler keeps back the last few hundred samples of its filter.
  EXPECT_NEAR(static_cast<double>(sound.samples.size()), kSampleCount, 1024);
  EXPECT_LE(sound.samples.size(), static_cast<size_t>(kSampleCount));
  EXPECT_NEAR(sound.samples[sound.samples.size() / 2], 0.125, 1e-3);
}

// Decoding asks whether to go on between pieces, often enough to stop within a
// few milliseconds whatever the file, and stops as soon as it is told to.
TEST(Decoder, StopsWhenToldWhileReadingAndWhileResampling) {
  TempDir dir;
  struct Case {
    uint32_t rate;
    int stop_after;                                    // answers "go on" this many times first
  } cases[] = {{44100, 0}, {44100, 5}, {96000, 150}};  // 150: well into resampling
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, stop after " << c.stop_after);
    WavFields f;
    f.rate = c.rate;
    const std::vector<int16_t> samples(static_cast<size_t>(c.rate) * 20, 1000);
    write_file(dir / "long.wav", make_wav(f, pcm16(samples)));
    int asked = 0;
    DecodedSound sound;
    std::string error;
    EXPECT_FALSE(decode_sound_file((dir / "long.wav").c_str(), sound, error,
                                   [&] { return asked++ < c.stop_after; }));
    EXPECT_EQ(error, "interrupted");
    EXPECT_EQ(asked, c.stop_after + 1);
  }
  // Asked all along, it decodes the whole file.
  int asked_total = 0;
  DecodedSound sound;
  std::string error;
  ASSERT_TRUE(decode_sound_file((dir / "long.wav").c_str(), sound, error, [&] {
    ++asked_total;
    return true;
  }));
  EXPECT_NEAR(static_cast<double>(sound.samples.size()), 20.0 * 44100, 1000);  // resampled
  EXPECT_GE(asked_total, 20 * 96000 / 4096) << "about every 4096 frames";
}

// A stream on a pipe (standard input): read piece by piece to its very end,
// past the first 60 seconds, mixed down and resampled as a file is.
TEST(SoundReader, ReadsAStreamOnAPipeToItsEnd) {
  const std::string wav = seventy_seconds_of_stereo();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    size_t at = 0;
    while (at < wav.size()) {
      const ssize_t n = ::write(fds[1], wav.data() + at, std::min<size_t>(wav.size() - at, 5000));
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });
  SoundReader reader;
  std::string error;
  ASSERT_TRUE(reader.open_stream(fds[0], error)) << error;
  std::vector<float> piece(3000);
  size_t total = 0;
  double sum = 0;
  for (size_t got; (got = reader.read(piece.data(), piece.size())) > 0;) {
    for (size_t i = 0; i < got; ++i) sum += piece[i];
    total += got;
  }
  writer.join();
  ::close(fds[0]);
  // As for a file, SDL's resampler keeps back the last few hundred samples.
  EXPECT_NEAR(static_cast<double>(total), 70.0 * 44100, 1024);
  EXPECT_NEAR(sum / static_cast<double>(total), 0.125, 1e-3);
}

// Seeking a file: the next read starts at the time asked for, at the file's
// own rate and resampled alike; past the end it is the end; a stream cannot.
TEST(SoundReader, SeeksAFileToATimeAndRefusesAStream) {
  for (uint32_t rate : {44100u, 22050u}) {
    SCOPED_TRACE(rate);
    // Three seconds of steady levels: 0.25, then 0.5, then 0.75.
    std::string data;
    for (int second = 1; second <= 3; ++second) {
      for (uint32_t i = 0; i < rate; ++i) put_le(data, static_cast<uint64_t>(8192 * second), 2);
    }
    const std::string wav = make_wav(WavFields{.rate = rate}, data);
    SoundReader reader;
    std::string error;
    ASSERT_TRUE(reader.open_memory(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), error))
        << error;
    EXPECT_DOUBLE_EQ(reader.length_seconds(), 3.0);
    std::vector<float> piece(4000);
    const struct {
      double at;
      float level;
    } steps[] = {{1.5, 0.5f}, {0.2, 0.25f}, {2.4, 0.75f}};
    for (const auto& step : steps) {
      ASSERT_TRUE(reader.seek(step.at)) << step.at;
      size_t got = 0;
      for (size_t n; got < piece.size() && (n = reader.read(&piece[got], piece.size() - got)) > 0;)
        got += n;
      ASSERT_EQ(got, piece.size()) << step.at;
      EXPECT_NEAR(piece[2000], step.level, 1e-3) << step.at;
    }
    ASSERT_TRUE(reader.seek(1e12));  // past the end: the end
    EXPECT_LT(reader.read(piece.data(), piece.size()), 1024u);
    EXPECT_FALSE(reader.seek(-1.0));
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string wav = make_wav(WavFields{}, std::string(8820, '\0'));
  ASSERT_EQ(::write(fds[1], wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
  ::close(fds[1]);
  SoundReader stream;
  std::string error;
  ASSERT_TRUE(stream.open_stream(fds[0], error)) << error;
  EXPECT_FALSE(stream.seek(0.0));
  EXPECT_LT(stream.length_seconds(), 0.0);
  ::close(fds[0]);
}

}  // namespace
