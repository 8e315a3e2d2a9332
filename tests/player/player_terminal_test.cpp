// The real player in an 80 x 50 pseudo-terminal, its screen read back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "support/pty_session.h"
#include "support/show_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Reads the session until done says so, for at most 5 s; what done says then.
template <typename Done>
bool pump_until(PtySession& s, const Done& done) {
  for (int waited = 0; waited < 5000 && !done(); waited += 20) s.pump(20);
  return done();
}

// Whether a row of the screen shows text.
bool shown(const PtySession& s, const std::string& text) {
  for (int y = 0; y < 50; ++y)
    if (s.row_text(y).find(text) != std::string::npos) return true;
  return false;
}

class PlayerTerminalTest : public ShowFileSuite {
 protected:
  // Escape, signals and the message box must all leave the terminal as it was.
  static void expect_terminal_restored(const PtySession& s) {
    EXPECT_TRUE(same_settings(s.settings_before(), s.settings_now()));
    EXPECT_TRUE(s.cursor_visible());
  }
};

TEST_F(PlayerTerminalTest, ScreenShowsTheFrameInItsGlyphsAndColours) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 50, {"XTERM_VERSION=XTerm(379)"});
  for (int waited = 0; waited < 3000 && s.cell(0, 49).bg != 0; waited += 10) s.pump(10);
  ASSERT_TRUE(s.running());
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.title(), "Valdrift of Kestrel by Morvane ! (=^o^=)  fullscreen = Alt + Entrer");
  // Columns enter at the right, one per 1/50 s, and the first sound starts at
  // 0.25 s: for the first half second of the show columns 0..59 stay black.
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 60; ++x) {
      const ScreenCell c = s.cell(x, y);
      // Colour (0, 0, 0): a blank on a black background (0); a blank shows no
      // foreground, so none is sent for it.
      ASSERT_EQ(c.ch, U' ') << x << "," << y;
      ASSERT_EQ(c.bg, 0) << x << "," << y;
    }
  }
  s.pump(1500);  // "H" has entered on the right
  const std::set<char32_t> style_marks = {U' ', U'\u00A8', U'\u00B7', U'\u00B9'};
  int lit = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 80; ++x) {
      const ScreenCell c = s.cell(x, y);
      ASSERT_TRUE(style_marks.count(c.ch))
          << "glyph U+" << std::hex << int(c.ch) << " at " << std::dec << x << "," << y;
      ASSERT_GE(c.bg, 0);
      lit += c.bg != 0 || c.ch != U' ';
    }
  }
  EXPECT_GT(lit, 20);
  s.send("\033");
  EXPECT_EQ(s.wait(2000), 0);
}

TEST_F(PlayerTerminalTest, OnlyTheEscapeKeyEndsTheShow) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
  s.pump(300);
  for (const char* key : {"\033[A", "\033[1~", "\033OP", "\033[15~", "x", "\r"}) {
    s.send(key);
    s.pump(100);
    ASSERT_TRUE(s.running()) << "ended by " << key + 1;
  }
  s.send("\033");
  const int status = s.wait(2000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_terminal_restored(s);
}

TEST_F(PlayerTerminalTest, SignalsEndItWithTheTerminalRestored) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
    s.pump(300);
    s.signal(sig);
    const int status = s.wait(2000);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    expect_terminal_restored(s);
  }
}

// Counts the times text occurs in the output from at on.
size_t count_in(const std::string& out, const std::string& text, size_t at = 0) {
  size_t n = 0;
  for (at = out.find(text, at); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

// Where the terminal answers where its cursor is, each frame asks it, and no
// frame goes out while the last two frames' answers are due (the terminal has
// read all but the last by then), unless a quarter second has passed. Where it
// never answers, the question is asked once and frames go on.
TEST_F(PlayerTerminalTest, PresentsWaitForTheTerminalToAnswer) {
  const std::string ask = "\033[6n";
  PtySession quiet({PLAYER_PATH}, show_dir(), 80, 50);
  quiet.pump(1500);
  EXPECT_EQ(count_in(quiet.output(), ask), 1u);
  EXPECT_GT(count_in(quiet.output(), "\033[?25l"), 0u);
  quiet.send("\033");
  EXPECT_EQ(quiet.wait(2000), 0);

  PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
  ASSERT_TRUE(pump_until(s, [&] { return count_in(s.output(), ask) == 1; }));
  s.send("\033[50;80R");  // it answers: from now on each frame waits
  // The next frames ask again: two may go out between two looks (60 a second).
  ASSERT_TRUE(pump_until(s, [&] { return count_in(s.output(), ask) >= 2; }));
  const size_t from = s.output().size();
  s.pump(1000);  // no answers: two frames each quarter second
  const size_t frames = count_in(s.output(), ask, from);
  EXPECT_GE(frames, 2u);
  EXPECT_LE(frames, 10u);
  // Answered at once, frames come at the display's pace again.
  const size_t answered_from = s.output().size();
  for (int i = 0; i < 50; ++i) {
    s.send("\033[50;80R");
    s.pump(20);
  }
  EXPECT_GT(count_in(s.output(), ask, answered_from), 20u);
  s.send("\033");
  EXPECT_EQ(s.wait(2000), 0);
  expect_terminal_restored(s);
}

// The answers still on their way when the show ends are read before the
// terminal is given back, however it ends: none reaches the shell. They come
// one by one after the key that ends the show; where the player had given up
// waiting for some, those come first, and still count.
TEST_F(PlayerTerminalTest, LateAnswersDoNotReachTheShell) {
  const std::string ask = "\033[6n", answer = "\033[50;80R";
  struct Case {
    const char* what;
    const char* key;
    int quiet_ms;  // unanswered before the key (past 250 ms the player gives up on answers)
    int status;
  } cases[] = {
      {"Escape", "\033", 100, 0},
      {"Escape after answers were given up on", "\033", 700, 0},
      {"Ctrl-C", "\x03", 100, 128 + SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession s({"/bin/sh", "-i"}, show_dir(), 80, 50);
    s.pump(200);
    s.send(std::string("'") + PLAYER_PATH + "'\r");
    ASSERT_TRUE(pump_until(s, [&] { return count_in(s.output(), ask) == 1; }));
    s.send("\033[?69;0$y\033[?1;2c" + answer);  // answers to others' questions, and its own
    size_t answered = 1;
    for (int i = 0; i < 15; ++i) {  // answered at once for a while
      s.pump(20);
      for (; answered < count_in(s.output(), ask); ++answered) s.send(answer);
    }
    if (c.quiet_ms > 0) s.pump(c.quiet_ms);
    s.send(c.key);
    s.pump(50);
    for (; answered < count_in(s.output(), ask); ++answered) {
      s.send(answer);
      s.pump(25);
    }
    ASSERT_TRUE(pump_until(s, [&] { return s.cursor_visible(); }));
    s.send("echo show-status-$?\r");
    EXPECT_TRUE(pump_until(s, [&] { return shown(s, "show-status-" + std::to_string(c.status)); }));
    for (int y = 0; y < 50; ++y) EXPECT_EQ(s.row_text(y).find("80R"), std::string::npos) << y;
    s.send("exit\r");
    s.wait(2000);
  }
}

TEST_F(PlayerTerminalTest, CtrlZGivesTheTerminalBackAndResumeTakesItAgain) {
  // Stopping needs job control: the player runs as a job of an interactive shell.
  // Each step is waited for (within seconds), not timed: a loaded machine is slow.
  PtySession s({"/bin/sh", "-i"}, show_dir(), 80, 50);
  s.pump(200);
  s.send(std::string("'") + PLAYER_PATH + "'\r");
  ASSERT_TRUE(pump_until(s, [&] { return !s.cursor_visible(); })) << "the show starts";
  s.send("\x1a");  // Ctrl-Z
  ASSERT_TRUE(pump_until(s, [&] { return shown(s, "Stopped"); }));
  expect_terminal_restored(s);
  s.send("fg\r");
  EXPECT_TRUE(pump_until(s, [&] { return !s.cursor_visible(); }))
      << "the show takes the terminal again";
  s.pump(200);
  s.send("\033");
  ASSERT_TRUE(pump_until(s, [&] { return s.cursor_visible(); }));
  s.send("echo fg-status-$?\r");  // fg hands on the resumed job's exit status
  EXPECT_TRUE(pump_until(s, [&] { return shown(s, "fg-status-0"); }));
  expect_terminal_restored(s);
  s.send("exit\r");
  s.wait(2000);
}

TEST_F(PlayerTerminalTest, ResizeRedrawsForTheNewSize) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
  s.pump(400);
  s.resize(80, 24);
  s.pump(400);
  EXPECT_NE(s.row_text(23).find("needs 80x50"), std::string::npos) << s.row_text(23);
  s.resize(80, 50);
  s.pump(400);
  for (int y = 0; y < 50; ++y) EXPECT_EQ(s.row_text(y).find("needs 80x50"), std::string::npos) << y;
  ASSERT_TRUE(s.running());
  s.send("\033");
  EXPECT_EQ(s.wait(3000), 0);
  expect_terminal_restored(s);
}

TEST_F(PlayerTerminalTest, MissingSoundShowsTheBoxAndExitsOne) {
  TempDir empty;
  PtySession s({PLAYER_PATH}, empty.path().string(), 80, 50);
  s.pump(500);
  std::string screen;
  for (int y = 0; y < 50; ++y) screen += s.row_text(y) + "\n";
  EXPECT_NE(screen.find("Incorrect fmod.DLL"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Impossible d'ouvrir le son, gener par le synthe Sonfrel"),
            std::string::npos);
  EXPECT_NE(screen.find("[ OK ]"), std::string::npos);
  ASSERT_TRUE(s.running());
  s.send("\r");
  const int status = s.wait(2000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  expect_terminal_restored(s);
}

TEST_F(PlayerTerminalTest, SmallTerminalIsClippedAndTold) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 24);
  for (int waited = 0; waited < 5000 && s.row_text(23).find("needs") == std::string::npos;
       waited += 20)
    s.pump(20);
  EXPECT_NE(s.row_text(23).find("needs 80x50"), std::string::npos) << s.row_text(23);
  s.send("\033");
  EXPECT_EQ(s.wait(2000), 0);
}

// Where the terminal does not grow and its cells show two rows (UTF-8), the
// whole picture shows folded into half the rows, above a line that says so;
// without the half blocks the top rows show, clipped, as before.
TEST_F(PlayerTerminalTest, ATerminalTooShortShowsTheWholePictureFolded) {
  const auto half_blocks = [](const PtySession& s, int rows) {
    int n = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < 80; ++x)
        n += s.cell(x, y).ch == U'\u2580' || s.cell(x, y).ch == U'\u2584';
    return n;
  };
  PtySession s({PLAYER_PATH}, show_dir(), 80, 24, {"LC_ALL=C.UTF-8"});
  pump_until(s, [&] { return s.row_text(23).find("two rows") != std::string::npos; });
  EXPECT_EQ(s.row_text(23).find("The show needs 80x50; this terminal is 80x24: two rows a cell."),
            0u)
      << s.row_text(23);
  // The first letters come in within seconds.
  EXPECT_TRUE(pump_until(s, [&] { return half_blocks(s, 23) > 40; })) << half_blocks(s, 23);
  s.resize(80, 50);  // grown: the picture as it is
  EXPECT_TRUE(pump_until(s, [&] { return half_blocks(s, 50) == 0; })) << half_blocks(s, 50);
  for (int y = 0; y < 50; ++y) EXPECT_EQ(s.row_text(y).find("two rows"), std::string::npos) << y;
  s.send("\033");
  EXPECT_EQ(s.wait(3000), 0);
  expect_terminal_restored(s);

  PtySession clipped({PLAYER_PATH}, show_dir(), 80, 24, {"LC_ALL=C"});
  pump_until(clipped, [&] { return clipped.row_text(23).find("needs") != std::string::npos; });
  EXPECT_NE(clipped.row_text(23).find("Enlarge it"), std::string::npos) << clipped.row_text(23);
  clipped.send("\033");
  EXPECT_EQ(clipped.wait(3000), 0);
}

TEST(PlayerOutput, NotATerminalIsToldAndExitsTwo) {
  const std::string cmd = std::string("'") + PLAYER_PATH + "' > /dev/null 2>&1 < /dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
