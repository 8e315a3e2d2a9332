// The real player showing sounds of one's own in a pseudo-terminal: files of
// the formats libsndfile reads, and a stream on standard input; each show
// lasts as long as its sound.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

// "Hi" as synth writes it: 1.9 s of sound at 44100 Hz.
constexpr double kSeconds = 1.9;

std::vector<short> read_samples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<short> s(static_cast<size_t>(info.frames));
  sf_read_short(f, s.data(), info.frames);
  sf_close(f);
  return s;
}

// The same sound in another format, rate or channel count.
void write_as(const std::string& path, int format, int rate, int channels,
              const std::vector<short>& at_44100) {
  const size_t step = 44100 / static_cast<size_t>(rate);
  std::vector<short> out;
  for (size_t i = 0; i < at_44100.size(); i += step)
    for (int c = 0; c < channels; ++c) out.push_back(at_44100[i]);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_short(f, out.data(), static_cast<sf_count_t>(out.size()) / channels);
  sf_close(f);
}

class OwnSoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string cmd =
        "cd '" + dir_->path().string() + "' && '" + SYNTH_PATH + "' -q -o hi.wav Hi";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<short> hi = read_samples(dir() + "/hi.wav");
    write_as(dir() + "/hi.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, hi);
    write_as(dir() + "/hi.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, hi);
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string dir() { return dir_->path().string(); }

  static bool something_lit(const PtySession& s) {
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 80; ++x)
        if (s.cell(x, y).bg > 0) return true;
    return false;
  }

 private:
  inline static TempDir* dir_ = nullptr;
};

TEST_F(OwnSoundTest, EachFormatAndAStreamShowForAsLongAsTheSoundLasts) {
  const std::string player = PLAYER_PATH;
  const std::vector<std::vector<std::string>> runs = {
      {player, "hi.wav"},
      {player, "hi.flac"},
      {player, "hi.ogg"},
      {"/bin/sh", "-c", "cat hi.wav | '" + player + "' -"},
  };
  for (const auto& argv : runs) {
    SCOPED_TRACE(argv.back());
    const auto start = std::chrono::steady_clock::now();
    PtySession s(argv, dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    s.pump(1300);  // "H" has entered
    EXPECT_TRUE(something_lit(s));
    const int status = s.wait(static_cast<int>(kSeconds * 1000) + 4000);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(took, kSeconds - 0.2) << "the show ended before the sound";
    EXPECT_LT(took, kSeconds + 2.0) << "the show outlasted the sound";
    EXPECT_TRUE(s.cursor_visible());
  }
}

// The rows where the picture is lit: where the text's pitches are, wherever
// in time it stands.
std::set<int> lit_rows(const PtySession& s) {
  std::set<int> rows;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 80; ++x)
      if (s.cell(x, y).bg > 0) rows.insert(y);
  return rows;
}

// synth streaming a text into player: the show draws it between the rows
// the same text from a file reaches.
TEST_F(OwnSoundTest, ATextStreamedFromSynthShowsAsFromAFile) {
  const std::string player = PLAYER_PATH;
  std::set<int> rows[2];
  const std::vector<std::string> runs[2] = {
      {player, "hi.wav"},
      {"/bin/sh", "-c", "'" + std::string(SYNTH_PATH) + "' -q -o - Hi | '" + player + "' -"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].back());
    PtySession s(runs[i], dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    s.pump(1500);  // all of "Hi" has entered
    rows[i] = lit_rows(s);
    const int status = s.wait(static_cast<int>(kSeconds * 1000) + 4000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ASSERT_FALSE(rows[0].empty());
  ASSERT_FALSE(rows[1].empty());
  // The two shows start a few frames apart, so a stroke may be caught at
  // another point of its fade: the text's top and bottom rows agree within one.
  EXPECT_NEAR(*rows[1].begin(), *rows[0].begin(), 1);
  EXPECT_NEAR(*rows[1].rbegin(), *rows[0].rbegin(), 1);
  // 1950 Hz (the top of the capitals) to 750 Hz (the baseline), 43 Hz a row
  // upwards from the bottom row, give or take the strokes' width.
  EXPECT_GE(*rows[1].begin(), 3);
  EXPECT_LE(*rows[1].rbegin(), 36);
}

// What cannot be shown is named, after the box: the file and why.
// While the player waits for a sound that comes slowly (a stream whose header
// is not all there, a named pipe nobody writes yet), the keys still work:
// Escape ends it at once, Ctrl-Z stops it.
TEST_F(OwnSoundTest, KeysWorkWhileTheSoundIsAwaited) {
  TempDir tmp;
  const std::string fifo = (tmp / "slow.wav").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR);  // holds the pipe open, as a slow writer would
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "RIFF", 4), 4);  // and the header's first bytes only
  {
    SCOPED_TRACE("Escape while the header of a stream comes");
    PtySession s({"/bin/sh", "-c", "exec '" + std::string(PLAYER_PATH) + "' - < '" + fifo + "'"},
                 dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    s.pump(400);
    s.send("\033");
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(s.wait(3000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
  }
  ::close(writer);
  {
    SCOPED_TRACE("Ctrl-Z while a named pipe is waited for");
    PtySession s({"/bin/sh", "-i"}, dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    s.pump(200);
    s.send("'" + std::string(PLAYER_PATH) + "' '" + fifo + "'\r");
    s.pump(500);
    s.send("\x1a");
    s.pump(500);
    s.send("jobs\r");
    s.pump(300);
    std::string text;
    for (int y = 0; y < 50; ++y) text += s.row_text(y) + "\n";
    EXPECT_NE(text.find("Stopped"), std::string::npos) << text;
    EXPECT_TRUE(s.cursor_visible());
    s.send("fg\r");
    s.pump(400);
    s.send("\033");
    s.pump(600);
    s.send("echo fg-status-$?\r");
    s.pump(300);
    text.clear();
    for (int y = 0; y < 50; ++y) text += s.row_text(y) + "\n";
    EXPECT_NE(text.find("fg-status-0"), std::string::npos) << text;
    s.send("exit\r");
    s.wait(2000);
  }
}

// A file cut short of what its header announces plays what there is, and is
// then reported, with exit status 1; a reader of stderr that has gone away
// costs the last line, not the show's exit status.
TEST_F(OwnSoundTest, WhatWentWrongIsSaidAndOnlyThat) {
  TempDir tmp;
  const std::string cut = (tmp / "cut.wav").string();
  write_as(cut, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, std::vector<short>(10 * 44100, 1000));
  {
    SCOPED_TRACE("a file cut short while it plays");
    PtySession s({PLAYER_PATH, cut}, dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    s.pump(500);
    ASSERT_EQ(::truncate(cut.c_str(), 44 + 2 * 5 * 44100), 0);  // 5 s of the 10 s
    const int status = s.wait(12000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(s.output().find("the file ends after 5.0 s of the 10.0 s its header announces"),
              std::string::npos)
        << s.output().substr(s.output().size() > 400 ? s.output().size() - 400 : 0);
  }
  {
    SCOPED_TRACE("stderr a pipe nobody reads");
    const std::string status = (tmp / "status").string();
    const std::string cmd = "exec 3>&1; { '" + std::string(PLAYER_PATH) +
                            "' hi.wav 2>&1 >&3 3>&-; echo $? > '" + status + "'; } | true";
    PtySession s({"/bin/sh", "-c", cmd}, dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    s.wait(5000);
    EXPECT_EQ(read_file(status), "0\n");
  }
}

TEST_F(OwnSoundTest, SaysWhichSoundCannotBeOpened) {
  const std::string player = PLAYER_PATH;
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {{player, "missing.ogg"}, "player: cannot open missing.ogg: No such file or directory"},
      {{player, "-"}, "player: cannot read a sound from standard input: it is a terminal"},
      {{"/bin/sh", "-c", "echo not a sound | '" + player + "' -"},
       "player: cannot read a sound from standard input: "},
  };
  for (const Case& c : cases) {
    PtySession s(c.argv, dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    s.pump(500);
    s.send("\r");  // closes the box
    const int status = s.wait(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string text;
    for (int y = 0; y < 50; ++y) text += s.row_text(y) + "\n";
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
  }
}

}  // namespace
