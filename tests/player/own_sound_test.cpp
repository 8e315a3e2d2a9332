// The real player showing sounds of one's own in a pseudo-terminal: files of
// the formats libsndfile reads, and a stream on standard input; each show
// lasts as long as its sound.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "player/view/frequency_axis.h"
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

// How many cells of each row are lit, added up over every look at the
// screen while the show lasts.
using RowLight = std::array<int, 50>;

void add_lit_cells(const PtySession& s, RowLight& light) {
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 80; ++x)
      if (s.cell(x, y).bg > 0) ++light[static_cast<size_t>(y)];
}

// The first and last rows lit at all, and the mean row of the light: the
// mean does not depend on the moments the screen is looked at, the ends do a
// little (a faint edge is caught or not).
struct RowSpan {
  int top, bottom;
  double mean;
};

RowSpan span_of(const RowLight& light) {
  RowSpan span{-1, -1, 0.0};
  double sum = 0.0, weight = 0.0;
  for (int y = 0; y < 50; ++y) {
    const int n = light[static_cast<size_t>(y)];
    if (n == 0) continue;
    sum += static_cast<double>(n) * y;
    weight += n;
    if (span.top < 0) span.top = y;
    span.bottom = y;
  }
  span.mean = weight > 0 ? sum / weight : -1.0;
  return span;
}

// synth streaming a text into player: the viewer draws it where the same
// text from a file is drawn, in the same band (a stream cannot say its band
// before its end, so both name it), over the whole window (no status line).
// A fixed floor, like the show's fixed gain: at the automatic gain the step
// where the sound stops lights the low rows for a column.
TEST_F(OwnSoundTest, ATextStreamedFromSynthShowsAsFromAFile) {
  const std::string player = PLAYER_PATH;
  // Long enough (5 s) for the light's mean row to settle, however loaded the
  // machine and whenever the screen is looked at.
  std::string synth = "'";  // appended, not "'" + ...: GCC 12 -O3 warns falsely (-Wrestrict)
  synth += SYNTH_PATH;
  synth += "' -q ";
  const std::string make_file = "cd '" + dir() + "' && " + synth + "-o hello.wav Hello there";
  ASSERT_EQ(std::system(make_file.c_str()), 0);
  const std::vector<std::string> runs[2] = {
      {player, "--range", "22:2175", "--scale", "lin", "--floor", "-50", "--no-status",
       "hello.wav"},
      {"/bin/sh", "-c",
       synth + "-o - Hello there | '" + player +
           "' --range 22:2175 --scale lin --floor -50 --no-status -"}};
  RowSpan spans[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].back());
    PtySession s(runs[i], dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    RowLight light{};
    for (int ms = 0; ms < 12000 && s.running(); ms += 50) {
      s.pump(50);
      add_lit_cells(s, light);
    }
    const int status = s.wait(4000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    spans[i] = span_of(light);
    ASSERT_GE(spans[i].top, 0) << "nothing was drawn";
  }
  // The same band: the mean row of the light within a row and a half (a row
  // is 43 Hz; which faint stroke edges a look catches moves the mean by about
  // a row on a loaded machine, a different band by many).
  EXPECT_NEAR(spans[1].mean, spans[0].mean, 1.5);
  // From about 1950 Hz (the top of the capitals, row 5) to 750 Hz (the
  // baseline, row 32) and the descenders below, 43 Hz a row upwards from the
  // bottom row, give or take the strokes' width; nothing lower.
  for (const RowSpan& span : spans) {
    EXPECT_LE(span.top, 8);
    EXPECT_GE(span.bottom, 28);
    EXPECT_LE(span.bottom, 40);
  }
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
    std::string cmd = "exec '";  // built piece by piece: GCC 12 -O3 warns falsely of the chained form
    cmd += PLAYER_PATH;
    cmd += "' - < '" + fifo + "'";
    PtySession s({"/bin/sh", "-c", cmd},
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
    std::string line = "'";  // built piece by piece, as above
    line += PLAYER_PATH;
    line += "' '" + fifo + "'\r";
    s.send(line);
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

// A named file that cannot be opened is one line on stderr, exit status 1,
// and the terminal is never touched: no box, no byte that drives it. A pipe
// is waited for with the screen taken, and what is wrong with it said after.
TEST_F(OwnSoundTest, SaysWhichSoundCannotBeOpened) {
  const std::string player = PLAYER_PATH;
  TempDir tmp;
  std::filesystem::create_directory(tmp / "a dir");
  struct Case {
    std::vector<std::string> argv;
    std::string line;
    bool screen_taken;
  } cases[] = {
      {{player, "missing.ogg"}, "player: cannot open missing.ogg: No such file or directory\r\n",
       false},
      {{player, (tmp / "a dir").string()},
       "player: cannot open " + (tmp / "a dir").string() + ": Is a directory\r\n", false},
      {{player, "-"}, "player: cannot read a sound from standard input: it is a terminal; pipe a sound into it\r\n",
       false},
      {{"/bin/sh", "-c", "echo not a sound | '" + player + "' -"},
       "player: cannot read a sound from standard input: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    PtySession s(c.argv, dir(), 80, 50, {"SDL_AUDIODRIVER=dummy"});
    const int status = s.wait(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string& out = s.output();
    if (c.screen_taken) {
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
      EXPECT_EQ(out.find("\xe2\x94\x8c"), std::string::npos) << "no box for a user's sound";
    } else {
      EXPECT_EQ(out, c.line);
    }
  }
}

// The window's title is the sound's name, escaped, and the terminal's own
// title is asked back at the end.
TEST_F(OwnSoundTest, TheTitleIsTheSoundsName) {
  TempDir tmp;
  const std::string name = (tmp / "h\ti.wav").string();
  std::filesystem::copy_file(dir() + "/hi.wav", name);
  PtySession s({PLAYER_PATH, name}, dir(), 80, 24, {"SDL_AUDIODRIVER=dummy", "XTERM_VERSION=1"});
  s.pump(300);
  EXPECT_EQ(s.title(), (tmp / "h\\ti.wav").string());
  s.send("\033");
  EXPECT_EQ(s.wait(3000), 0) << s.output();
  EXPECT_NE(s.output().find("\033[23;0t"), std::string::npos);
}

// Tones of known frequencies, 4 s at 44100 Hz, each at a quarter of full scale.
void write_tones(const std::string& path, const std::vector<double>& hz) {
  std::vector<short> samples(4 * 44100);
  for (size_t n = 0; n < samples.size(); ++n) {
    double v = 0.0;
    for (double f : hz) v += 0.25 * std::sin(2.0 * M_PI * f * static_cast<double>(n) / 44100.0);
    samples[n] = static_cast<short>(v * 32767.0);
  }
  write_as(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, samples);
}

// Whether picture row r (of a screen whose cells show two rows each where
// half_blocks) shows light at cell column x.
bool row_lit(const PtySession& s, int x, int r, bool half_blocks) {
  const ScreenCell c = s.cell(x, half_blocks ? r / 2 : r);
  if (!half_blocks || c.ch == U' ') return c.bg > 0;
  const char32_t ink_glyph = r % 2 == 0 ? U'\u2580' : U'\u2584';  // the half that row is
  return c.ch == ink_glyph ? c.fg > 0 : c.bg > 0;
}

// A user's sound fills the terminal, whatever its size, with the status line
// at the bottom (or none), two rows a cell where the character set has the
// half blocks; each tone lights the row the frequency axis puts it on, across
// the whole width, and nothing halfway between; a resize makes a picture of
// the new size, and a terminal too small for one shows a notice; q quits.
TEST_F(OwnSoundTest, AUserSoundFillsTheWindowAndFollowsItsSize) {
  TempDir tmp;
  const std::vector<double> tones = {110.0, 440.0, 1760.0, 7040.0};
  write_tones((tmp / "tones.wav").string(), tones);
  const FrequencyRange range{30.0, 16000.0, FrequencyScale::kLog};  // a file of music's default
  struct Case {
    std::string locale;
    bool status, half_blocks;
  } cases[] = {{"C.UTF-8", true, true}, {"C.UTF-8", false, true}, {"C", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale + (c.status ? "" : " --no-status"));
    std::vector<std::string> argv = {PLAYER_PATH, "tones.wav"};
    if (!c.status) argv.push_back("--no-status");
    PtySession s(argv, tmp.path().string(), 80, 24,
                 {"SDL_AUDIODRIVER=dummy", "LC_ALL=" + c.locale});
    const auto check = [&](int columns, int rows, int from_x) {
      const int cell_rows = rows - (c.status ? 1 : 0);
      const FrequencyAxis axis(range, c.half_blocks ? 2 * cell_rows : cell_rows, 44100.0 / 1024,
                               512);
      for (double hz : tones) {
        SCOPED_TRACE(hz);
        for (int x : {from_x, columns / 2 + from_x / 2, columns - 1})
          EXPECT_TRUE(row_lit(s, x, axis.row_of(hz), c.half_blocks)) << x;
      }
      EXPECT_FALSE(row_lit(s, columns - 1, axis.row_of(3520.0), c.half_blocks));
      const std::string last = s.row_text(rows - 1);
      if (c.status) {
        EXPECT_EQ(last.find(" tones.wav  0:0"), 0u) << last;
        EXPECT_NE(last.find(" / 0:04  30 Hz - 16 kHz log"), std::string::npos) << last;
      }
    };
    s.pump(2000);  // the picture is full after 80 / 50 s
    check(80, 24, 0);
    s.resize(120, 40);
    s.pump(700);  // the 80 newest columns come along, and 35 more have entered
    check(120, 40, 120 - 80 - 30);
    s.resize(15, 6);
    s.pump(300);
    EXPECT_EQ(s.row_text(0).find("Enlarge to 20x8"), 0u) << s.row_text(0);
    s.send("q");  // quits a user's sound as Escape does
    EXPECT_EQ(s.wait(3000), 0);
    EXPECT_EQ(s.output().find("\033[8;50;80t"), std::string::npos) << "no resize request";
    EXPECT_EQ(s.output().find("Enlarge it"), std::string::npos) << "no clip notice";
  }
}

// The keys of a user's file: Right and Left move 5 s on and back (the status
// line's time follows the sound), Space holds sound and picture still until
// pressed again, ? shows the keys in the status line.
TEST_F(OwnSoundTest, SpacePausesTheArrowsSeekAndQuestionMarkShowsTheKeys) {
  TempDir tmp;
  // 440 Hz and 1760 Hz by turns, a quarter of a second each, so that a
  // picture that scrolls changes.
  std::vector<short> samples(30 * 44100);
  for (size_t n = 0; n < samples.size(); ++n) {
    const double hz = (n / 11025) % 2 == 0 ? 440.0 : 1760.0;
    samples[n] = static_cast<short>(8000 * std::sin(2.0 * M_PI * hz * static_cast<double>(n) / 44100.0));
  }
  write_as((tmp / "long.wav").string(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, samples);
  PtySession s({PLAYER_PATH, "long.wav"}, tmp.path().string(), 80, 24,
               {"SDL_AUDIODRIVER=dummy", "LC_ALL=C.UTF-8"});
  const auto status = [&] { return s.row_text(23); };
  // The status line's time, in seconds ("m:ss" after the name).
  const auto shown_seconds = [&] {
    const std::string line = status();
    const size_t at = line.find("long.wav  ");
    if (at == std::string::npos) return -1;
    const std::string clock = line.substr(at + 10, 4);
    return (clock[0] - '0') * 60 + std::stoi(clock.substr(2, 2));
  };
  s.pump(1200);
  EXPECT_LE(shown_seconds(), 2) << status();
  s.send("\033[C");
  s.pump(600);
  EXPECT_GE(shown_seconds(), 6) << status();
  EXPECT_LE(shown_seconds(), 8) << status();
  s.send("\033[D\033[D");  // twice: back to the start, at most
  s.pump(600);
  EXPECT_LE(shown_seconds(), 2) << status();

  s.send(" ");
  s.pump(300);
  EXPECT_NE(status().find("paused"), std::string::npos) << status();
  const int paused_at = shown_seconds();
  const auto picture = [&] {
    std::string rows;
    for (int y = 0; y < 23; ++y) rows += s.row_text(y);
    return rows;
  };
  const std::string held = picture();
  s.pump(1500);
  EXPECT_EQ(shown_seconds(), paused_at) << status();
  EXPECT_EQ(picture(), held) << "the picture holds still";
  s.send(" ");
  s.pump(1500);
  EXPECT_EQ(status().find("paused"), std::string::npos) << status();
  EXPECT_GT(shown_seconds(), paused_at) << status();
  EXPECT_NE(picture(), held) << "and scrolls on";

  s.send("?");
  s.pump(300);
  EXPECT_NE(status().find("Space pause"), std::string::npos) << status();
  s.send("?");
  s.pump(300);
  EXPECT_NE(status().find("long.wav"), std::string::npos) << status();
  s.send("q");
  EXPECT_EQ(s.wait(3000), 0) << s.output();
}

}  // namespace
