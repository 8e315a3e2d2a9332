#include "player/run_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_audio.h"
#include "fakes/fake_console.h"
#include "player/spectrogram.h"

namespace {

using Log = std::vector<std::string>;

class RunPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spectrogram_image = SpectrogramImage{};
    last_step = 0.0f;
    audio.log = &log;
    console.log = &log;
    audio.install();
    console.install();
    clock.install();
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
};

TEST_F(RunPlayerTest, StartsPlaysAndShutsDownInOrder) {
  clock.step = 20;
  EXPECT_EQ(run_player(), 0);
  const Log want = {"console init", "init",         "open plumatide.WAV", "analysis on",
                    "play",         "analysis off", "close stream",       "close"};
  EXPECT_EQ(calls_without_frames(), want);
  // A clock 20 ms a pass: t = 0.02, 0.04, ... the pass that reaches 60 is drawn.
  EXPECT_EQ(console.presents, 3000);
  EXPECT_EQ(clock.calls, 3001);
}

TEST_F(RunPlayerTest, FirstColumnAppearsAtThirtyMillisecondsNotTwenty) {
  clock.step = 10;
  for (float& b : audio.spectrum) b = 0.01f;
  std::vector<bool> lit;
  console.on_present = [&] {
    lit.push_back(spectrogram_image.at(79, 10)[0] != 0 || spectrogram_image.at(79, 10)[1] != 0 ||
                  spectrogram_image.at(79, 10)[2] != 0);
  };
  console.escape_at_present = 4;  // t = 0.01, 0.02, 0.03, 0.04
  EXPECT_EQ(run_player(), 0);
  EXPECT_EQ(lit, (std::vector<bool>{false, false, true, true}));
}

TEST_F(RunPlayerTest, EscapeInTheFirstPassDrawsItAndMakesNoShutdownCall) {
  console.escape_at_present = 1;
  EXPECT_EQ(run_player(), 0);
  const Log want = {"console init", "init", "open plumatide.WAV", "analysis on", "play"};
  EXPECT_EQ(calls_without_frames(), want);
  EXPECT_EQ(console.presents, 1);
}

TEST_F(RunPlayerTest, MissingSoundShowsTheBoxAndDrawsNoFrame) {
  audio.stream_opens = false;
  EXPECT_EQ(run_player(), kExitNoSound);
  const Log want = {"console init", "init", "open plumatide.WAV", "message box", "console close"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(console.box_caption, "Incorrect fmod.DLL");
  EXPECT_EQ(console.box_text, "Impossible d'ouvrir le son, gener par le synthe Sonfrel");
}

TEST_F(RunPlayerTest, ClockOneHourIntoUptimeStillEndsAfterSixtySeconds) {
  // Start times are held as floats: at 2^24 ms and beyond they round.
  clock.start = (1u << 24) + 1;
  clock.step = 40;
  EXPECT_EQ(run_player(), 0);
  EXPECT_NEAR(console.presents, 1500, 1);
}

// Escape while the sound file is still being read ends the program as in the
// show: no box, no frame, exit 0.
TEST_F(RunPlayerTest, EscapeWhileTheFileOpensEndsWithoutTheBox) {
  console.escape_while_opening = true;
  EXPECT_EQ(run_player(), 0);
  EXPECT_EQ(console.presents, 0);
  EXPECT_EQ(console.box_caption, "");
  const Log want = {"console init", "init", "open plumatide.WAV"};
  EXPECT_EQ(calls_without_frames(), want);
}

}  // namespace
