// Sound files that anyone could put in place of plumatide.WAV, through the
// player's real open path: each either plays, with a finite spectrum, or is
// refused (the message-box path). None crashes, and memory stays within what
// 60 seconds of sound needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "player/sound/sound_decoder.h"
#include "player/sound/sound_engine.h"
#include "player/sound/spectrum_analyzer.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace fs = std::filesystem;

namespace {

enum Outcome { kPlays = 0, kRefused = 1, kNotFinite = 2, kEither = 3 };

struct ChildResult {
  int status;  // wait status of the child that opened the file
  long max_rss_kb;
};

// Opens path the way the player does, in a child process (as an unprivileged
// user when asked), and reads a few spectra across what it decoded.
ChildResult open_in_child(const fs::path& path, bool unprivileged) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(30);  // a hang ends the child by SIGALRM, and fails the test
    if (unprivileged && geteuid() == 0 && setuid(65534) != 0) _exit(97);
    SoundEngine engine;
    AudioStream* stream = engine.open_stream(path.c_str(), nullptr, SoundLength::kFirst60Seconds);
    if (stream == nullptr) _exit(kRefused);
    engine.close_stream(stream);
    DecodedSound sound;
    std::string error;
    if (!decode_sound_file(path.c_str(), sound, error)) _exit(98);  // the engine opened it
    if (sound.samples.size() > static_cast<size_t>(kSampleCount)) _exit(99);
    SpectrumAnalyzer analyzer(kSpectrumGain);
    const long n = static_cast<long>(sound.samples.size());
    for (long at : {0L, 700L, n / 3, n, n + 500}) {
      const float* bands = analyzer.analyse(sound.samples.data(), n, at);
      for (int k = 0; k < kSpectrumBands; ++k) {
        if (!std::isfinite(bands[k])) _exit(kNotFinite);
      }
    }
    _exit(kPlays);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return ChildResult{status, usage.ru_maxrss};
}

std::vector<int16_t> ramp(int n) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    s[static_cast<size_t>(i)] = static_cast<int16_t>((i % 100) * 300 - 15000);
  return s;
}

std::string bytes_of(int n, int width) {
  return std::string(static_cast<size_t>(n * width), '\x40');
}

TEST(BadSound, EachPlaysOrIsRefusedAndNoneCrashes) {
  TempDir dir;
  const std::string pcm = pcm16(ramp(20000));
  WavFields stereo48;
  stereo48.channels = 2;
  stereo48.rate = 48000;
  WavFields pcm8;
  pcm8.bits = 8;
  WavFields pcm24;
  pcm24.bits = 24;
  WavFields float32;
  float32.format = 3;
  float32.bits = 32;
  WavFields align4;
  align4.block_align = 4;
  WavFields too_long;
  too_long.data_size = 1 << 30;
  WavFields truncated;
  truncated.data_size = 40000;
  WavFields one_hz;  // 20000 samples at 1 Hz: hours of sound that would need gigabytes to resample
  one_hz.rate = 1;
  WavFields lowest;
  lowest.rate = 1000;

  struct Case {
    const char* name;
    std::string content;
    Outcome want;
  } cases[] = {
      {"empty", "", kRefused},
      {"header-only", make_wav(WavFields{}, ""), kEither},
      {"truncated-data", make_wav(truncated, pcm.substr(0, 1000)), kPlays},
      {"data-size-past-the-end", make_wav(too_long, pcm), kPlays},
      {"pcm8", make_wav(pcm8, bytes_of(20000, 1)), kPlays},
      {"pcm24", make_wav(pcm24, bytes_of(20000, 3)), kPlays},
      {"float32", make_wav(float32, bytes_of(20000, 4)), kPlays},  // 0x40404040 = 3.0: clamped
      {"stereo-48k", make_wav(stereo48, pcm), kPlays},
      {"block-align-4", make_wav(align4, pcm), kPlays},
      {"not-a-wav", "This is not a sound file at all, only a line of text.\n", kRefused},
      {"riff-but-no-fmt", std::string("RIFF\x04\0\0\0WAVE", 12), kRefused},
      {"rate-1-hz", make_wav(one_hz, pcm), kRefused},
      {"rate-1000-hz", make_wav(lowest, pcm), kPlays},
  };
  for (const Case& c : cases) {
    const fs::path p = dir / c.name;
    write_file(p, c.content);
    const ChildResult r = open_in_child(p, false);
    ASSERT_TRUE(WIFEXITED(r.status)) << c.name << ": ended by signal " << WTERMSIG(r.status);
    const int got = WEXITSTATUS(r.status);
    if (c.want == kEither) {
      EXPECT_TRUE(got == kPlays || got == kRefused) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

TEST(BadSound, DirectoryPipeDeviceAndUnreadableFileAreRefused) {
  TempDir dir;
  fs::create_directory(dir / "plumatide.WAV");
  EXPECT_EQ(WEXITSTATUS(open_in_child(dir / "plumatide.WAV", false).status), kRefused);
  // A named pipe with no writer would block a plain open for ever.
  ASSERT_EQ(mkfifo((dir / "pipe.WAV").c_str(), 0644), 0);
  const ChildResult pipe = open_in_child(dir / "pipe.WAV", false);
  ASSERT_TRUE(WIFEXITED(pipe.status)) << "ended by signal " << WTERMSIG(pipe.status);
  EXPECT_EQ(WEXITSTATUS(pipe.status), kRefused);
  fs::create_symlink("/dev/zero", dir / "zero.WAV");
  EXPECT_EQ(WEXITSTATUS(open_in_child(dir / "zero.WAV", false).status), kRefused);

  const fs::path locked = dir / "locked.WAV";
  write_file(locked, make_wav(WavFields{}, pcm16(ramp(1000))));
  fs::permissions(locked, fs::perms::none);
  fs::permissions(dir.path(), fs::perms::all);
  EXPECT_EQ(WEXITSTATUS(open_in_child(locked, true).status), kRefused);
}

TEST(BadSound, SparseFileOfGigabytesReadsOnlyWhatTheShowPlays) {
  TempDir dir;
  const fs::path p = dir / "huge.WAV";
  WavFields f;
  f.data_size = 0xFFFFFFF0;
  write_file(p, make_wav(f, pcm16(ramp(4410))));
  ASSERT_EQ(truncate(p.c_str(), 6LL << 30), 0);  // 6 GB, almost all of it a hole
  const ChildResult r = open_in_child(p, false);
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), kPlays);
  // 60 s of mono floats is about 10 MB; the process as a whole stays far below a gigabyte.
  EXPECT_LT(r.max_rss_kb, 300 * 1024) << r.max_rss_kb << " KB";
}

}  // namespace
