#include "player/run_player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fake_audio.h"
#include "fakes/fake_console.h"

namespace {

using Log = std::vector<std::string>;

class RunPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio.log = &log;
    console.log = &log;
  }
  int run(const ShowSound& sound = kDemoSound) {
    return run_player(console, audio, clock, sound, picture);
  }
  // The calls other than the per-frame spectrum reads and presents.
  Log calls_without_frames() const {
    Log out;
    for (const std::string& c : log) {
      if (c != "spectrum" && c != "present") out.push_back(c);
    }
    return out;
  }
  Log log;
  FakeAudio audio;
  FakeConsole console;
  FakeClock clock;
  ShowPicture picture;
};

TEST_F(RunPlayerTest, StartsPlaysAndShutsDownInOrder) {
  clock.step = 20;
  EXPECT_EQ(run(), 0);
  const Log want = {"console init", "init",         "open plumatide.WAV", "analysis on",
                    "play",         "analysis off", "close stream",       "close"};
  EXPECT_EQ(calls_without_frames(), want);
  // A clock 20 ms a pass: t = 0.02, 0.04, ... the pass that reaches 60 is drawn.
  EXPECT_EQ(console.presents, 3000);
  EXPECT_EQ(clock.calls, 3001);
}

TEST_F(RunPlayerTest, FirstColumnAppearsAtThirtyMillisecondsNotTwenty) {
  clock.step = 10;
  for (float& b : audio.bands) b = 0.01f;
  std::vector<bool> lit;
  console.on_present = [&](const ConsoleFrame&) {
    const float* c = picture.spectrogram.image.at(79, 10);
    lit.push_back(c[0] != 0 || c[1] != 0 || c[2] != 0);
  };
  console.escape_at_present = 4;  // t = 0.01, 0.02, 0.03, 0.04
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(lit, (std::vector<bool>{false, false, true, true}));
}

// Frames 60 ms apart (a slow terminal link): three columns enter with each,
// so the picture keeps the sound's time instead of scrolling at a third of it.
TEST_F(RunPlayerTest, SlowFramesStillScrollAColumnPerFiftiethOfASecond) {
  clock.step = 60;
  for (float& b : audio.bands) b = 0.01f;
  std::vector<int> columns;
  console.on_present = [&](const ConsoleFrame&) {
    int lit = 0;
    for (int x = 0; x < 80; ++x) {
      const float* c = picture.spectrogram.image.at(x, 10);
      lit += c[0] != 0 || c[1] != 0 || c[2] != 0;
    }
    columns.push_back(lit);
  };
  console.escape_at_present = 5;  // t = 0.06 .. 0.30
  EXPECT_EQ(run(), 0);
  // floor(50 t) of t as a float: 0.06 lies just below 0.06, and so on; frame by
  // frame, one column a frame, it would have been 1, 2, 3, 4, 5.
  EXPECT_EQ(columns, (std::vector<int>{2, 5, 9, 11, 15}));
}

TEST_F(RunPlayerTest, EscapeInTheFirstPassDrawsItAndMakesNoShutdownCall) {
  console.escape_at_present = 1;
  EXPECT_EQ(run(), 0);
  const Log want = {"console init", "init", "open plumatide.WAV", "analysis on", "play"};
  EXPECT_EQ(calls_without_frames(), want);
  EXPECT_EQ(console.presents, 1);
}

TEST_F(RunPlayerTest, MissingSoundShowsTheBoxAndDrawsNoFrame) {
  audio.stream_opens = false;
  EXPECT_EQ(run(), kExitNoSound);
  const Log want = {"console init", "init", "open plumatide.WAV", "message box", "console close"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(console.box_caption, "Incorrect fmod.DLL");
  EXPECT_EQ(console.box_text, "Impossible d'ouvrir le son, gener par le synthe Sonfrel");
}

TEST_F(RunPlayerTest, ClockOneHourIntoUptimeStillEndsAfterSixtySeconds) {
  // Start times are held as floats: at 2^24 ms and beyond they round.
  clock.start = (1u << 24) + 1;
  clock.step = 40;
  EXPECT_EQ(run(), 0);
  EXPECT_NEAR(console.presents, 1500, 1);
}

// Escape while the sound file is still being read ends the program as in the
// show: no box, no frame, exit 0.
TEST_F(RunPlayerTest, EscapeWhileTheFileOpensEndsWithoutTheBox) {
  console.escape_while_opening = true;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.presents, 0);
  EXPECT_EQ(console.box_caption, "");
  const Log want = {"console init", "init", "open plumatide.WAV"};
  EXPECT_EQ(calls_without_frames(), want);
}

// A user's sound shows until the engine says it has all been played, however
// long that is; the shutdown is the demo's.
TEST_F(RunPlayerTest, UserSoundShowsUntilItHasBeenPlayed) {
  clock.step = 20;
  audio.ends_after_frames = 4000;  // longer than the demo's 60 s
  EXPECT_EQ(run(ShowSound{"mine.flac", SoundLength::kWhole}), 0);
  const Log want = {"console init", "init",         "open whole mine.flac", "analysis on", "play",
                    "ended",        "analysis off", "close stream",         "close"};
  EXPECT_EQ(calls_without_frames(), want);
  EXPECT_EQ(console.presents, 4001);
}

// A sound that could not be read to its end ends the show as usual, and then
// says so with exit status 1: it was not a show that went well.
TEST_F(RunPlayerTest, ASoundThatFailsPartWayIsReported) {
  clock.step = 20;
  audio.ends_after_frames = 10;
  audio.failure = "Internal psf_fseek() failed.";
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(ShowSound{"mine\033[31m.flac", SoundLength::kWhole}), kExitNoSound);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "player: cannot read mine\\e[31m.flac to its end: Internal psf_fseek() failed.\n");
  const Log want = {"console init", "init",         "open whole mine\033[31m.flac", "analysis on",
                    "play",         "ended",        "analysis off", "close stream",  "close",
                    "console close"};
  EXPECT_EQ(calls_without_frames(), want);
}

// The command line "player ARGS...", read into sound, which may point into
// args (made the whole command line); what it printed, on stdout and then
// stderr, into printed.
int read_command_line(std::vector<std::string>& args, ShowSound& sound, std::string& printed) {
  args.insert(args.begin(), "player");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* out_text = nullptr;
  char* err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  const int status =
      read_player_command_line(static_cast<int>(args.size()), argv.data(), sound, out, err);
  std::fclose(out);
  std::fclose(err);
  printed = std::string(out_text) + err_text;
  std::free(out_text);
  std::free(err_text);
  return status;
}

TEST(PlayerCommandLine, ChoosesTheSoundOrSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    int status;        // -1: go on
    const char* path;  // the sound chosen, when going on
    bool whole;  // SoundLength::kWhole
    const char* out_or_err;  // the start of what is printed
  } cases[] = {
      {{}, -1, "plumatide.WAV", false, ""},
      {{"song.ogg"}, -1, "song.ogg", true, ""},
      {{"plumatide.WAV"}, -1, "plumatide.WAV", true, ""},  // named: shown for as long as it lasts
      {{"-"}, -1, "-", true, ""},
      {{"--", "-h"}, -1, "-h", true, ""},
      {{"-h"}, 0, nullptr, false, "usage: player [OPTIONS] [FILE]"},
      {{"--help"}, 0, nullptr, false, "usage: player [OPTIONS] [FILE]"},
      {{"--version"}, 0, nullptr, false, "player (plumatide) "},
      {{"song.ogg", "-h"}, 0, nullptr, false, "usage: player"},  // options after the file too
      // A bad command line: one line, and where to look.
      {{"-q"}, 2, nullptr, false, "player: unknown option '-q'\nTry 'player --help'.\n"},
      {{"song.ogg", "--loud"},
       2,
       nullptr,
       false,
       "player: unknown option '--loud'\nTry 'player --help'.\n"},
      {{"a.wav", "b.wav"},
       2,
       nullptr,
       false,
       "player: one sound at a time\nTry 'player --help'.\n"},
      {{""}, 2, nullptr, false, "player: the file name is empty\nTry 'player --help'.\n"},
  };
  for (const Case& c : cases) {
    ShowSound sound{nullptr, SoundLength::kFirst60Seconds};
    std::string printed;
    std::vector<std::string> args = c.args;
    const int status = read_command_line(args, sound, printed);
    EXPECT_EQ(status, c.status) << printed;
    EXPECT_EQ(printed.find(c.out_or_err), 0u) << printed;
    if (c.status == 2) {
      EXPECT_EQ(printed, c.out_or_err);
    }
    if (status != -1) continue;
    EXPECT_STREQ(sound.path, c.path);
    EXPECT_EQ(sound.length == SoundLength::kWhole, c.whole);
    EXPECT_FALSE(sound.capture);
  }
}

// --capture shows a sound source: the one named after it or as its value,
// else the default one ("").
TEST(PlayerCommandLine, CaptureTakesOneSourceAfterItOrAsItsValue) {
  struct Case {
    std::vector<std::string> args;
    const char* source;  // null: refused with printed
    const char* printed;
  } cases[] = {
      {{"--capture"}, "", ""},
      {{"--capture", "nul.monitor"}, "nul.monitor", ""},
      {{"nul.monitor", "--capture"}, "nul.monitor", ""},
      {{"--capture=Monitor of Null Output"}, "Monitor of Null Output", ""},
      {{"--capture=a", "b"}, nullptr, "player: --capture takes one source\nTry 'player --help'.\n"},
      {{"--capture", "a", "b"}, nullptr, "player: one sound at a time\nTry 'player --help'.\n"},
      {{"--capture", "--scale", "log"}, "", ""},  // shown as a FILE is
      {{"--capture", "--png", "x.png"},
       nullptr,
       "player: --png draws a FILE, not what --capture shows\nTry 'player --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ShowSound sound{nullptr, SoundLength::kFirst60Seconds};
    std::string printed;
    std::vector<std::string> args = c.args;
    const int status = read_command_line(args, sound, printed);
    EXPECT_EQ(printed, c.printed);
    if (c.source == nullptr) {
      EXPECT_EQ(status, 2);
      continue;
    }
    ASSERT_EQ(status, -1);
    EXPECT_TRUE(sound.capture);
    EXPECT_STREQ(sound.path, c.source);
    EXPECT_EQ(sound.length, SoundLength::kWhole);
  }
}

}  // namespace
