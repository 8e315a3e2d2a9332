#include "synth/synth_program.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "synth/sample_buffers.h"
#include "synth/stroke_renderer.h"
#include "synth/wav_output.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBanner =
    "Morvane   SoftSynthe traceur spectral\nSynthe\ncannale Mono calculer\nCalcule terminer\n";

struct RunResult {
  int status;
  std::string out, err;
};

enum class Fault { kNone, kReadOnlyDirectory, kDiskFull };

// Runs run_synth in a child process inside dir, as the program would run,
// with an optional fault: a directory the process may not write, or a file
// size limit that makes the write fail part-way like a full disk.
RunResult run_in(const fs::path& dir, Fault fault) {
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
    const int status = run_synth(out, err);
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
    ASSERT_TRUE(allocate_sample_buffers(error)) << error;
    raw_samples[0] = c.x0;
    raw_samples[1] = 30000;  // odd samples are never read
    smooth_samples();
    EXPECT_EQ(wav_image->samples[0], c.want[0]);
    EXPECT_EQ(wav_image->samples[1], 0);
    EXPECT_EQ(wav_image->samples[2], c.want[1]);
    EXPECT_EQ(wav_image->samples[4], c.want[2]);
  }
}

}  // namespace
