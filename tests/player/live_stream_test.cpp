// A live sound keeps what waits for the device bounded: sources that run
// ahead of the device's clock, in even pieces or in bursts, are followed at
// most 200 ms behind, while a stream written as fast as it is read, and a
// sound that is not live, play every sample.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "player/sound/decoder_thread.h"
#include "player/sound/sample_ring.h"
#include "player/sound/sdl_output.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace {

constexpr uint64_t kRate = 44100;
constexpr uint64_t kDeviceBuffer = 2048;

// A source and a device on one simulated clock, a sample period at a time: the
// source writes `piece` samples whenever its clock (speed times the device's)
// has made them; the device takes a buffer every kDeviceBuffer periods.
struct Playback {
  uint64_t most_behind = 0;   // samples written from the first of a buffer handed on, after 1 s
  uint64_t starved = 0;       // buffers of silence after the first sound
  uint64_t skipped = 0;       // samples never handed
  bool in_order = true;       // every sample handed was the one after the last
};

Playback simulate(double speed, uint64_t piece, bool live, double seconds) {
  SampleRing ring;
  ring.live = live;
  SdlOutput::PlayState state;
  state.ring = &ring;
  std::vector<float> out(kDeviceBuffer);
  Playback run;
  uint64_t made = 0;
  const auto periods = static_cast<uint64_t>(seconds * kRate);
  for (uint64_t t = 1; t <= periods; ++t) {
    const auto due = static_cast<uint64_t>(static_cast<double>(t) * speed);
    while (made + piece <= due) {
      for (uint64_t i = 0; i < piece; ++i)
        ring.slots[(made + i) % SampleRing::kCapacity] = static_cast<float>(made + i) / 1e7f;
      made += piece;
      ring.written = made;
    }
    if (t % kDeviceBuffer != 0) continue;
    const uint64_t before = state.next;
    hand_samples(state, out.data(), kDeviceBuffer);
    if (state.next == before) {
      if (before > 0) ++run.starved;
      continue;
    }
    const uint64_t first = state.next - kDeviceBuffer;
    if (t > kRate) run.most_behind = std::max(run.most_behind, made - first);
    run.skipped += first - before;
    if (first != before && !live) run.in_order = false;
    for (uint64_t i = 0; i < kDeviceBuffer; ++i)
      if (out[i] != static_cast<float>(first + i) / 1e7f) run.in_order = false;
  }
  return run;
}

TEST(LiveStream, WhatWaitsStaysUnder200MsWhateverTheSourceRunsAhead) {
  struct Case {
    const char* what;
    double speed;
    uint64_t piece;
  } cases[] = {
      {"1% fast, 10 ms pieces", 1.01, 441},
      {"5% fast, 1024-sample pieces", 1.05, 1024},
      {"exact, 23 ms pieces", 1.0, 1024},
      {"bursts of 2 s (a recorder's own buffer)", 1.0, 2 * kRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Playback run = simulate(c.speed, c.piece, true, 60);
    EXPECT_LE(run.most_behind, kRate / 5) << "samples behind, at most";
    EXPECT_TRUE(run.in_order);
    if (c.piece < kDeviceBuffer) {
      EXPECT_EQ(run.starved, 0u) << "the device was kept fed";
    }
    if (c.speed > 1.0) {
      EXPECT_GT(run.skipped, 0u);
    }
  }
}

TEST(LiveStream, ASoundThatIsNotLiveLosesNothing) {
  const Playback run = simulate(1.01, 441, false, 20);
  EXPECT_EQ(run.skipped, 0u);
  EXPECT_TRUE(run.in_order);
  EXPECT_GT(run.most_behind, kRate / 10) << "1% of 20 s waits, kept";
}

TEST(LiveStream, AStreamIsLiveWhenItsSoundArrivesNoFasterThanAClock) {
  struct Case {
    double since_open, sound;
    StreamPace pace;
  } cases[] = {
      {0.1, 0.1, StreamPace::kUndecided},     {0.4, 1.4, StreamPace::kUndecided},
      {0.2, 1.5, StreamPace::kAsFastAsRead},  {0.5, 0.5, StreamPace::kLive},
      {2.0, 0.02, StreamPace::kLive},  // the first piece of a burst after a wait
      {0.6, 0.9, StreamPace::kLive},   // a pipe full of sound from before, then a clock
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_stream_pace(c.since_open, c.sound), c.pace)
        << c.since_open << " s since open, " << c.sound << " s of sound";
  }
}

// Through the decoder thread, on a named pipe: one writer gives its sound as
// a recorder does, in 10 ms pieces as time passes; the other all at once, as
// a decoder writing into a pipe does.
TEST(LiveStream, TheDecoderTellsARecorderFromAProgramWritingAsFastAsItIsRead) {
  for (const bool paced : {true, false}) {
    SCOPED_TRACE(paced ? "paced by a clock" : "all at once");
    TempDir dir;
    const std::string fifo = (dir / "sound.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WavFields endless;
    endless.data_size = 0xFFFFFFFF;
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      const std::string header = make_wav(endless, "");
      if (fd < 0 || ::write(fd, header.data(), header.size()) < 0) return;
      const std::string piece = pcm16(std::vector<int16_t>(441, 1000));
      for (int i = 0; i < 100; ++i) {
        if (::write(fd, piece.data(), piece.size()) < 0) break;
        if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::close(fd);
    });
    std::string error;
    AudioStream* stream = start_decoding(fifo.c_str(), SoundLength::kWhole, nullptr, error);
    ASSERT_NE(stream, nullptr) << error;
    writer.join();
    for (int waited = 0; waited < 200 && !stream->ring.finished; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(stream->ring.live.load(), paced);
    EXPECT_EQ(stream->ring.written.load(), 44100u) << "every sample arrived";
    finish_decoding(stream);
  }
}

}  // namespace
