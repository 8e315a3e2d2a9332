// The real player's colours in a pseudo-terminal: a smooth palette goes to the
// terminal in 24-bit or 256 colours where the terminal says it shows them
// (COLORTERM, then TERM's terminfo entry) or --colors asks for them, and in the
// 16 console colours everywhere else; the show's own look is always 16.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

// The colours the SGR sequences of output set: how many are 256-colour, how
// many 24-bit, and whether any parameter is neither one of those nor one of
// the 16-colour set the show uses (0, 7, 27, 30-37, 40-47, 90-97, 100-107).
struct SgrColors {
  int indexed = 0, rgb = 0;
  bool other = false;
};

SgrColors sgr_colors(const std::string& output) {
  SgrColors found;
  for (size_t at = output.find("\033["); at != std::string::npos;
       at = output.find("\033[", at + 1)) {
    size_t end = at + 2;
    while (end < output.size() && (std::isdigit(static_cast<unsigned char>(output[end])) ||
                                   output[end] == ';'))
      ++end;
    if (end >= output.size() || output[end] != 'm') continue;
    std::vector<int> params;
    for (size_t p = at + 2; p <= end;) {
      const size_t stop = output.find_first_of(";m", p);
      params.push_back(std::atoi(output.substr(p, stop - p).c_str()));
      p = stop + 1;
    }
    for (size_t i = 0; i < params.size(); ++i) {
      const int p = params[i];
      if ((p == 38 || p == 48) && i + 1 < params.size() && params[i + 1] == 5) {
        ++found.indexed;
        i += 2;
      } else if ((p == 38 || p == 48) && i + 1 < params.size() && params[i + 1] == 2) {
        ++found.rgb;
        i += 4;
      } else if (!(p == 0 || p == 7 || p == 27 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47) ||
                   (p >= 90 && p <= 97) || (p >= 100 && p <= 107))) {
        found.other = true;
      }
    }
  }
  return found;
}

TEST(TerminalColours, APaletteIsDrawnInTheColoursTheTerminalHas) {
  TempDir dir;
  const std::string make = "cd '" + dir.path().string() + "' && '" + SYNTH_PATH +
                           "' -q -o hi.wav Hi";
  ASSERT_EQ(std::system(make.c_str()), 0);
  enum Want { k16, k256, k24Bit };
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> options;
    Want want;
  } cases[] = {
      {{"COLORTERM=truecolor"}, {"--palette", "ember"}, k24Bit},
      {{"COLORTERM=24bit"}, {"--palette", "ice"}, k24Bit},
      {{"COLORTERM"}, {"--palette", "ember"}, k16},  // TERM=xterm: 8 colours
      {{"COLORTERM", "TERM=xterm-256color"}, {"--palette", "grey"}, k256},
      {{"COLORTERM"}, {"--palette", "ember", "--colors", "24bit"}, k24Bit},
      {{"COLORTERM=truecolor"}, {"--palette", "ember", "--colors", "256"}, k256},
      {{"COLORTERM=truecolor"}, {"--palette", "ember", "--colors", "16"}, k16},
      {{"COLORTERM=truecolor"}, {}, k16},  // the show's look
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {PLAYER_PATH};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("hi.wav");
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::string trace;
    for (const std::string& s : env) trace += s + " ";
    for (const std::string& s : c.options) trace += s + " ";
    SCOPED_TRACE(trace);
    PtySession s(argv, dir.path().string(), 60, 20, env);
    s.pump(900);  // "H" has entered
    // The picture on the screen, in the colours sent.
    int plane_cells = 0, lit = 0;
    for (int y = 0; y < 19; ++y) {
      for (int x = 0; x < 60; ++x) {
        const ScreenCell cell = s.cell(x, y);
        lit += cell.bg > 0;
        plane_cells += c.want == k24Bit ? cell.bg >= 0x0200'0000 : cell.bg >= 16 && cell.bg < 256;
      }
    }
    s.send("q");
    ASSERT_NE(s.wait(5000), -1);
    const SgrColors sent = sgr_colors(s.output());
    EXPECT_FALSE(sent.other);
    EXPECT_GT(lit, 60);
    switch (c.want) {
      case k16:
        EXPECT_EQ(sent.indexed + sent.rgb, 0);
        break;
      case k256:
        EXPECT_GT(sent.indexed, 20);
        EXPECT_EQ(sent.rgb, 0);
        EXPECT_GT(plane_cells, 60);
        break;
      case k24Bit:
        EXPECT_GT(sent.rgb, 20);
        EXPECT_EQ(sent.indexed, 0);
        EXPECT_GT(plane_cells, 60);
        break;
    }
  }
}

TEST(TerminalColours, TheColoursOptionIsCheckedAndIsForAFile) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--colors", "88", "x.wav"}, "player: --colors wants 16, 256 or 24bit, not \"88\"\n"},
      {{"--colors", "\x1b[2J", "x.wav"},
       "player: --colors wants 16, 256 or 24bit, not \"\\e[2J\"\n"},
      {{"--colors", "24bit"}, "player: --colors is for a sound FILE\n"},
      {{"x.wav", "--colors"}, "player: option --colors needs a value\n"},
  };
  for (const auto& c : cases) {
    std::string cmd = std::string("'") + PLAYER_PATH + "'";
    for (const std::string& a : c.args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    const int status = ::pclose(p);
    EXPECT_EQ(out, c.says + "Try 'player --help'.\n") << cmd;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << cmd;
  }
}

}  // namespace
