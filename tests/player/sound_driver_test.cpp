// Whatever SDL_AUDIODRIVER says and whatever fails when the device opens, the
// show runs (never a blank picture), and stderr holds the player's own lines
// only: one that says the sound was silent and why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/show_file.h"
#include "support/temp_dir.h"

namespace {

TEST(SoundDriver, EverySettingShowsThePictureAndExplainsSilence) {
  TempDir show;
  ASSERT_TRUE(write_show_file(show.path().string(), SYNTH_PATH));
  struct stat st {};
  const bool has_card = ::stat("/dev/snd", &st) == 0;
  TempDir no_server;  // a runtime directory with no sound server in it

  struct Case {
    const char* name;
    std::vector<std::string> env;
    const char* silent_because;  // in the stderr line; null: not checked
  } cases[] = {
      {"unset", {"SDL_AUDIODRIVER"}, nullptr},
      {"dummy", {"SDL_AUDIODRIVER=dummy"}, "asks for no sound"},
      {"alsa without a card",
       {"SDL_AUDIODRIVER=alsa"},
       has_card ? nullptr : "SDL_AUDIODRIVER=alsa"},
      {"pulseaudio without a server",
       {"SDL_AUDIODRIVER=pulseaudio", "XDG_RUNTIME_DIR=" + no_server.path().string(),
        "PULSE_SERVER=unix:" + (no_server.path() / "none").string(), "PULSE_RUNTIME_PATH"},
       "SDL_AUDIODRIVER=pulseaudio"},
      {"bogus", {"SDL_AUDIODRIVER=bogus"}, "SDL_AUDIODRIVER=bogus"},
      // SDL's disk driver would write a file into the current directory.
      {"disk", {"SDL_AUDIODRIVER=disk"}, "would write the sound into a file"},
      // Quoted with its control characters escaped: it cannot set the title.
      {"escape sequences", {"SDL_AUDIODRIVER=x\x1b]2;PWNED\a"}, "SDL_AUDIODRIVER=x\\e]2;PWNED\\a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string err = (show.path() / "stderr.txt").string();
    PtySession s({"/bin/sh", "-c", std::string("exec '") + PLAYER_PATH + "' 2>'" + err + "'"},
                 show.path().string(), 80, 50, c.env);
    int lit = 0;
    for (int waited = 0; waited < 4000 && lit < 20; waited += 100) {
      s.pump(100);
      lit = 0;
      for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 80; ++x) lit += s.cell(x, y).bg > 0 || s.cell(x, y).ch != U' ';
      }
    }
    EXPECT_GE(lit, 20) << "the picture moves";
    s.send("\033");
    ASSERT_EQ(s.wait(3000), 0);
    std::istringstream lines(read_file(err));
    std::string line, all;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      all += line + "\n";
      EXPECT_EQ(line.rfind("player: the sound was silent: ", 0), 0u) << "only our line: " << line;
    }
    EXPECT_LE(count, 1) << all;
    if (c.silent_because != nullptr) {
      EXPECT_NE(all.find(c.silent_because), std::string::npos) << all;
    }
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << "no escape character in " << all;
    EXPECT_FALSE(std::filesystem::exists(show.path() / "sdlaudio.raw")) << "no file written";
  }
}

}  // namespace
