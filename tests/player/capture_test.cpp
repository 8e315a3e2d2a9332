// player --capture on a private PulseAudio: a tone played into the null sink
// shows on its row from the sink's monitor, and the show ends, said once the
// terminal is given back, when the source goes away; a source that is not
// there is one line before anything is drawn.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace {

class Capture : public testing::Test {
 protected:
  void SetUp() override {
    if (!PrivateSoundServer::installed(SoundServerKind::kPulseAudio))
      GTEST_SKIP() << "PulseAudio is not installed here (scripts/test.sh installs it where no "
                      "sound server is)";
    server_ = std::make_unique<PrivateSoundServer>(dir_.path().string());
    ASSERT_TRUE(server_->ready()) << server_->log();
    env_ = server_->env();
    env_.push_back("SDL_AUDIODRIVER=pulseaudio");
  }

  TempDir dir_;
  std::unique_ptr<PrivateSoundServer> server_;
  std::vector<std::string> env_;
};

TEST_F(Capture, ATonePlayedIntoASinkShowsFromItsMonitorUntilTheSinkGoesAway) {
  // 1 kHz (band 23), 20 s, quiet enough that the show's gain keeps it within
  // what a cell can show.
  std::vector<int16_t> tone(20 * 44100);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(
        330 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 44100));
  write_file(dir_ / "tone.wav", make_wav(WavFields{}, pcm16(tone)));
  const pid_t playing = start_program({"paplay", "-d", "nul", (dir_ / "tone.wav").string()},
                                      env_, (dir_ / "paplay.out").string(),
                                      (dir_ / "paplay.log").string());
  // Shown as a file is, here over the show's band on its rows (band 23 on row
  // 27), without a status line, and with levels fixed about the tone's -40 dB.
  PtySession s({PLAYER_PATH, "--capture", "nul.monitor", "--range", "0:2153", "--scale", "lin",
                "--floor", "-52", "--ceiling", "-36", "--no-status"},
               dir_.path().string(), 80, 50, env_);
  // The sink plays the tone once the server has started its stream; then its
  // columns enter from the right.
  std::array<int, 50> lit{};
  int brightest = 0;
  for (int waited = 0; waited < 8000 && s.running() && lit[static_cast<size_t>(brightest)] < 30;
       waited += 100) {
    s.pump(100);
    lit = {};
    for (int y = 0; y < 50; ++y)
      for (int x = 40; x < 80; ++x)
        if (s.cell(x, y).bg > 0 || s.cell(x, y).ch != U' ') ++lit[static_cast<size_t>(y)];
    for (int y = 0; y < 50; ++y)
      if (lit[static_cast<size_t>(y)] > lit[static_cast<size_t>(brightest)]) brightest = y;
  }
  ASSERT_TRUE(s.running()) << s.output();
  EXPECT_NEAR(brightest, 27, 2) << "the tone's row (band 23)";
  EXPECT_GE(lit[static_cast<size_t>(brightest)], 30) << "across the picture's right half";
  // Far from it, nothing but the column where the tone began.
  for (int y : {0, 10, 20, 34, 45, 49}) EXPECT_LE(lit[static_cast<size_t>(y)], 1) << "row " << y;

  ASSERT_TRUE(server_->run("unload", {"pactl", "unload-module", "module-null-sink"}))
      << server_->log();
  const int status = s.wait(5000);
  stop_program(playing);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string& out = s.output();
  const size_t said = out.find("player: capturing from the sound source 'nul.monitor' stopped: "
                               "the source went away\r\n");
  ASSERT_NE(said, std::string::npos) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  EXPECT_EQ(out.find('\033', said), std::string::npos) << "said after the terminal was given back";
  EXPECT_TRUE(s.cursor_visible());
}

TEST_F(Capture, ASourceThatIsNotThereIsOneLineBeforeAnythingIsDrawn) {
  struct Case {
    std::string source, said;
  } cases[] = {
      {"nosuch.monitor", "'nosuch.monitor'"},
      {"no\033[2Jsuch", "'no\\e[2Jsuch'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    PtySession s({PLAYER_PATH, "--capture=" + c.source}, dir_.path().string(), 80, 50, env_);
    const int status = s.wait(5000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string prefix = "player: cannot capture from the sound source " + c.said + ": ";
    EXPECT_EQ(s.output().compare(0, prefix.size(), prefix), 0) << s.output();
    EXPECT_EQ(s.output().find('\n'), s.output().size() - 1) << "one line: " << s.output();
    EXPECT_EQ(s.output().find('\033'), std::string::npos) << "nothing drawn";
  }
}

}  // namespace
