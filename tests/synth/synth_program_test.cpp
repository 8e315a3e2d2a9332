#include "synth/synth_program.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/band_chunk.h"
#include "support/temp_dir.h"
#include "synth/sample_buffers.h"
#include "synth/smoothing_filter.h"
#include "synth/stroke_renderer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBanner =
    "Morvane   SoftSynthe traceur spectral\nSynthe\ncannale Mono calculer\nCalcule terminer\n";

struct RunResult {
  int status;
  std::string out, err;
};

enum class Fault { kNone, kReadOnlyDirectory, kDiskFull };

// Runs the program (synth_main with args) in a child process inside dir, as
// it would run, with an optional fault: a directory the process may not
// write, or a file size limit that makes the write fail part-way like a full
// disk.
RunResult run_in(const fs::path& dir, Fault fault, std::vector<std::string> args = {}) {
  const fs::path out_path = dir.parent_path() / (dir.filename().string() + ".out");
  const fs::path err_path = dir.parent_path() / (dir.filename().string() + ".err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::FILE* out = std::fopen(out_path.c_str(), "w");
    std::FILE* err = std::fopen(err_path.c_str(), "w");
    if (out == nullptr || err == nullptr || ::chdir(dir.c_str()) != 0) ::_exit(99);
    if (fault == Fault::kReadOnlyDirectory) {
      ::chmod(dir.c_str(), 0555);
      // Root writes anywhere; drop to an unprivileged user for the fault.
      if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(98);
    } else if (fault == Fault::kDiskFull) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1 << 20, 1 << 20};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    args.insert(args.begin(), "synth");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = synth_main(static_cast<int>(args.size()), argv.data(), out, err);
    std::fclose(out);
    std::fclose(err);
    ::_exit(status);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  RunResult r{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, read_file(out_path),
              read_file(err_path)};
  fs::remove(out_path);
  fs::remove(err_path);
  return r;
}

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

int16_t sample_at(const std::string& file, size_t i) {
  int16_t v;
  std::memcpy(&v, file.data() + kWavHeaderSize + 2 * i, 2);
  return v;
}

TEST(Synth, WritesTheFileAndTheFiveLines) {
  TempDir tmp;
  const fs::path dir = tmp / "run";
  fs::create_directory(dir);
  const RunResult r = run_in(dir, Fault::kNone);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + "fichier generer\n");
  EXPECT_EQ(r.err, "");

  const std::string file = read_file(dir / "plumatide.WAV");
  ASSERT_EQ(file.size(), 5292044u);
  // Block alignment 2 (bytes 32-33): one mono 16-bit frame.
  const unsigned char header[44] = {
      0x52, 0x49, 0x46, 0x46, 0x04, 0xC0, 0x50, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
      0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x88, 0x58,
      0x01, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0xE0, 0xBF, 0x50, 0x00};
  EXPECT_EQ(std::memcmp(file.data(), header, 44), 0);
  for (size_t i = 1; i < kSampleCount; i += 2) ASSERT_EQ(sample_at(file, i), 0) << i;
  for (size_t i = 0; i < 11024; ++i) ASSERT_EQ(sample_at(file, i), 0) << i;
  EXPECT_NE(sample_at(file, 11024 + 400), 0);
  // Catches any change to the score, the renderer, the filter or the header.
  EXPECT_EQ(fnv1a(file), 0xe978c5e22a7a2e74ull) << std::hex << fnv1a(file);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(Synth, FailedWriteIsReportedAndKeepsTheOldFile) {
  for (Fault fault : {Fault::kReadOnlyDirectory, Fault::kDiskFull}) {
    TempDir tmp;
    const fs::path dir = tmp / "run";
    fs::create_directory(dir);
    const std::string old = "an earlier plumatide.WAV";
    write_file(dir / "plumatide.WAV", old);
    // A file the writer may not write either: a writable one is replaced in place.
    if (fault == Fault::kReadOnlyDirectory) ::chmod((dir / "plumatide.WAV").c_str(), 0444);
    fs::permissions(dir, fs::perms::all);  // the unprivileged child must reach it
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_exec);

    const RunResult r = run_in(dir, fault);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner);  // no "fichier generer"
    EXPECT_NE(r.err.find("plumatide.WAV"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(read_file(dir / "plumatide.WAV"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file left behind";
  }
}

TEST(Synth, SmoothingFiltersEvenSamplesAndTruncatesTowardZero) {
  struct Case {
    int16_t x0;
    int16_t want[3];  // output samples 0, 2, 4
  } cases[] = {{600, {100, 83, 69}}, {-600, {-100, -83, -69}}, {5, {0, 0, 0}}};
  for (const Case& c : cases) {
    std::string error;
    SampleBuffers buffers;
    ASSERT_TRUE(buffers.allocate(error)) << error;
    const std::span<int16_t> raw_samples = buffers.raw_samples();
    const WavImage& wav_image = buffers.wav_image();
    raw_samples[0] = c.x0;
    raw_samples[1] = 30000;  // odd samples are never read
    smooth_samples(raw_samples, wav_image);
    EXPECT_EQ(wav_image.samples[0], c.want[0]);
    EXPECT_EQ(wav_image.samples[1], 0);
    EXPECT_EQ(wav_image.samples[2], c.want[1]);
    EXPECT_EQ(wav_image.samples[4], c.want[2]);
  }
}

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

uint32_t u32_at(const std::string& file, size_t at) {
  uint32_t v;
  std::memcpy(&v, file.data() + at, 4);
  return v;
}

// The default sound streamed: its file image byte for byte on stdout, its five lines
// on stderr; -q leaves the lines out; in FLAC it holds the same samples.
TEST(Synth, TheDefaultSoundDownAPipeAndQuiet) {
  TempDir tmp;
  const fs::path dir = tmp / "run";
  fs::create_directory(dir);
  const RunResult streamed = run_in(dir, Fault::kNone, {"-o", "-"});
  EXPECT_EQ(streamed.status, 0);
  EXPECT_EQ(streamed.err, std::string(kBanner) + "fichier generer\n");
  EXPECT_EQ(fnv1a(streamed.out), 0xe978c5e22a7a2e74ull) << "the same bytes as plumatide.WAV";
  EXPECT_EQ(entries(dir), 0u);
  for (const char* to : {"plumatide.WAV", "/dev/null"}) {
    const RunResult quiet = run_in(dir, Fault::kNone, {"-q", "-o", to});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out + quiet.err, "") << to;
  }
  EXPECT_EQ(fs::file_size(dir / "plumatide.WAV"), 5292044u);

  const RunResult flac = run_in(dir, Fault::kNone, {"-o", "piece.flac"});
  EXPECT_EQ(flac.status, 0);
  EXPECT_EQ(flac.out, std::string(kBanner) + "fichier generer\n");
  SF_INFO info{};
  SNDFILE* f = sf_open((dir / "piece.flac").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> samples(kSampleCount);
  EXPECT_EQ(sf_read_short(f, samples.data(), kSampleCount), kSampleCount);
  sf_close(f);
  const std::string wav = read_file(dir / "plumatide.WAV");
  EXPECT_EQ(std::memcmp(samples.data(), wav.data() + kWavHeaderSize, 2 * kSampleCount), 0);
}

// A text of the user's: the sound lasts to the end of the text's last
// column, plus a second, in whole columns; the header says so, and one line
// on stderr names the file.
TEST(SynthCommandLine, WritesTheTextToTheFileNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
    size_t samples;
    const char* err;
  } cases[] = {
      // "l" ends on column 1: 0.2 s, then the second of tail.
      {{"l"},
       "plumatide.WAV",
       52920,
       "synth: wrote \"plumatide.WAV\": 1.2 s, 44100 Hz, 1 channel, WAV\n"},
      // Options anywhere among the words; "--" lets a text start with a dash.
      {{"l", "-o", "out.wav"}, "out.wav", 52920, "synth: wrote \"out.wav\": 1.2 s"},
      {{"-o", "out.wav", "--", "-l", "l"}, "out.wav", 22 * 4410, "synth: wrote \"out.wav\": 2.2 s"},
      {{"--output=x.wav", "\xC3\xA9t\xC3\xA9", "-q"}, "x.wav", 27 * 4410, ""},
      // Twice as slow: twice the columns, then the second of tail; a column of
      // 2 s: the tail is three columns (not one second), so the last stroke ends
      // inside it.
      {{"l", "--column", "0.2"}, "plumatide.WAV", 61740, "synth: wrote \"plumatide.WAV\": 1.4 s"},
      {{"l", "--column", "2"},
       "plumatide.WAV",
       5 * 88200,
       "synth: wrote \"plumatide.WAV\": 10.0 s"},
      {{"l", "--rate", "8000", "--range", "1000:3000"},
       "plumatide.WAV",
       9600,
       "synth: wrote \"plumatide.WAV\": 1.2 s, 8000 Hz"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const fs::path dir = tmp / "run";
    fs::create_directory(dir);
    const RunResult r = run_in(dir, Fault::kNone, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find(c.err), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.empty() ? std::string::npos : r.err.size() - 1) << r.err;
    const std::string file = read_file(dir / c.file);
    // The header, the samples, then the chunk that names the band drawn in.
    ASSERT_EQ(file.size(), 44 + 2 * c.samples + 8 + kBandChunkSize) << c.file;
    EXPECT_EQ(u32_at(file, 4), file.size() - 8);
    EXPECT_EQ(u32_at(file, 40), 2 * c.samples);
    EXPECT_EQ(entries(dir), 1u) << "only the file named";
    bool sounds = false;
    for (size_t i = 0; i < c.samples; ++i) sounds = sounds || sample_at(file, i) != 0;
    EXPECT_TRUE(sounds);
  }
}

// Everything refused is refused before a file is touched, with one reason; a
// bad command line (status 2) says where to look on a second line.
TEST(SynthCommandLine, RefusesWhatItCannotDrawOrParse) {
  const std::string too_long(400, 'm');
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // found in stderr
  } cases[] = {
      {{"-x"}, 2, "synth: unknown option '-x'\nTry 'synth --help'.\n"},
      {{"hi", "--colour"}, 2, "unknown option '--colour'"},
      {{"--version=x"}, 2, "unknown option '--version=x'"},
      {{"-o"}, 2, "synth: option --output needs a value\nTry 'synth --help'.\n"},
      {{"hi", "--image"}, 2, "option --image needs a value"},
      {{"-o", ""}, 2, "empty"},
      {{"caf\xC4\x81"}, 2, "no glyph for \"\xC4\x81\" (U+0101, character 4 of the text)"},
      {{"tab\there"}, 2, "no glyph for \"U+0009\""},
      {{"caf\xE9"}, 2, "not UTF-8 (byte 0xE9 at byte 4)"},
      {{"   "}, 2, "nothing to draw"},
      {{""}, 2, "nothing to draw"},
      {{too_long}, 2, "too long: it needs 321.0 s of sound and 180 s is the most; its first 223 "
                      "characters fit"},
      {{"-o", "missing/x.wav", "hi"}, 1, "cannot write \"missing/x.wav\": No such file"},
      // What the user typed is shown with nothing in it that could drive the terminal.
      {{"-o", "missing/\x1b]2;x\a.wav", "hi"}, 1, "cannot write \"missing/\\e]2;x\\a.wav\""},
      {{"-\x1b"}, 2, "unknown option '-\\e'"},
      {{"a\xE2\x80\xAE" "b"}, 2, "no glyph for \"U+202E\""},
      {{"\xCC\x81"}, 2, "no glyph for \"U+0301\""},
      {{"--image", "p.png", "hi"}, 2, "a text or a picture, not both"},
      {{"--duration", "3", "hi"}, 2, "--duration is for a picture"},
      {{"--contrast", "40"}, 2, "--contrast is for a picture"},
      {{"--image", "p.png", "--column", "0.2"}, 2, "--column is for a text"},
      {{"--level", "-3", "hi"}, 2, "--level is for a mix"},
      {{"--mix", "s.wav", "--rate", "8000", "hi"}, 2, "--rate cannot change a song's rate"},
      {{"--range", "3000:1000", "hi"},
       2,
       "--range wants LOW:HIGH in Hz, LOW below HIGH, not \"3000:1000\""},
      {{"--range", "1e3", "hi"}, 2, "--range wants"},
      {{"--image", "p.png", "--scale", "log", "--range", "0:5000"}, 2, "LOW is above 0 Hz"},
      {{"--column", "0", "hi"}, 2, "--column wants seconds"},
      {{"--rate", "44100.5", "hi"}, 2, "--rate wants whole Hz"},
      {{"--image", "p.png", "--scale", "cubic"}, 2, "--scale wants lin or log, not \"cubic\""},
      {{"--range", "1000:\x1b[2J"}, 2, "not \"1000:\\e[2J\""},
      {{"--range", "100:30000", "hi"}, 1, "30000 Hz is above half the rate (44100 Hz)"},
      {{"--rate", "3000", "hi"}, 1, "1950 Hz is above half the rate (3000 Hz)"},
      {{"--image", "missing.png"}, 1, "cannot read \"missing.png\": No such file"},
      {{"--image", "p.png", "--duration", "600", "--rate", "192000"},
       1,
       "cannot make the sound: 600.0 s at 192000 Hz is more than 100000000 samples"},
      {{"--mix", "missing.wav", "hi"}, 1, "cannot read \"missing.wav\": "},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const fs::path dir = tmp / "run";
    fs::create_directory(dir);
    const RunResult r = run_in(dir, Fault::kNone, c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(entries(dir), 0u) << c.err;
    const size_t first_line = r.err.find('\n');
    if (c.status == 2) {
      EXPECT_EQ(r.err.find("Try 'synth --help'"), first_line + 1) << r.err;
      EXPECT_EQ(r.err.find('\n', first_line + 1), r.err.size() - 1) << "two lines: " << r.err;
    } else {
      EXPECT_EQ(first_line, r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

// A letter and a combining accent draw the composed letter the font has.
TEST(SynthCommandLine, DecomposedAccentsAreDrawnAsTheComposedLetters) {
  TempDir tmp;
  std::string files[2];
  const std::vector<std::string> texts[2] = {{"-o", "f.wav", "\xC3\xA9t\xC3\xA9 \xC3\x87" "a"},
                                             {"-o", "f.wav", "e\xCC\x81te\xCC\x81 C\xCC\xA7" "a"}};
  for (int i = 0; i < 2; ++i) {
    const fs::path dir = tmp / std::to_string(i);
    fs::create_directory(dir);
    const RunResult r = run_in(dir, Fault::kNone, texts[i]);
    ASSERT_EQ(r.status, 0) << r.err;
    files[i] = read_file(dir / "f.wav");
  }
  EXPECT_TRUE(files[0] == files[1]);
}

TEST(SynthCommandLine, HelpAndVersionGoToStdout) {
  TempDir tmp;
  for (const char* arg : {"-h", "--help", "--version"}) {
    const RunResult r = run_in(tmp.path(), Fault::kNone, {arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find(arg == std::string("--version") ? "synth (plumatide) " : "usage: synth"),
              0u)
        << r.out;
  }
  const RunResult help = run_in(tmp.path(), Fault::kNone, {"--help"});
  EXPECT_NE(help.out.find("!\"#$%&'()*+,-./0123456789"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\xC3\x81\xC3\x82"), std::string::npos) << "the Latin-1 letters";
  EXPECT_EQ(entries(tmp.path()), 0u);
}

}  // namespace
