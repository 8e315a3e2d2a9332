// The terminal is always given back, whatever ends the player, and the player
// behaves as a user expects off the happy path: other signals and faults,
// stops from outside, a terminal that stops reading or is non-blocking, keys
// split or mixed, other locales and TERMs, other sizes. The real player runs
// in a pseudo-terminal read back through libvterm.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/show_file.h"
#include "support/terminal_checks.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class TerminalRestoreTest : public ShowFileSuite {
 protected:
  // Waits for the player to end without reading what it writes.
  static int wait_without_reading(const PtySession& s, int ms) {
    int status = -1;
    for (int waited = 0; waited < ms; waited += 10) {
      if (::waitpid(s.pid(), &status, WNOHANG) == s.pid()) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
};

// Every signal whose default action ends the process, and the faults: the
// terminal is given back and the process ends by that signal.
TEST_F(TerminalRestoreTest, EveryEndingSignalAndFaultGivesTheTerminalBack) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGSEGV,
                  SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
    s.pump(300);
    s.signal(sig);
    const int status = s.wait(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    expect_given_back(s);
  }
}

// Out of memory, no thread to be had, no sound output at all: each is said
// plainly after the terminal is given back, with exit status 1, never a
// clean exit. The failures are injected, not guessed from a memory limit.
TEST_F(TerminalRestoreTest, ResourceFailuresAreSaidAndGiveTheTerminalBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the fault injector cannot be preloaded ahead of AddressSanitizer's runtime";
#else
  struct Case {
    const char* what;
    std::string fault;
    const char* said;
  } cases[] = {
      {"an allocation fails", "PLUMATIDE_FAIL_NEW_OVER=262144", "player: out of memory"},
      // The first thread is the sound output's own, the second the decoder's.
      {"the decoder's thread cannot start", "PLUMATIDE_FAIL_THREADS_FROM=2",
       "player: cannot start a thread: "},
      {"no sound output, not even a silent one", "PLUMATIDE_FAIL_THREADS_FROM=1",
       "no sound output could be started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession s({PLAYER_PATH}, show_dir(), 80, 50,
                 {"LD_PRELOAD=" + std::string(FAULT_INJECTION_PATH), c.fault, "SDL_AUDIODRIVER=dummy"});
    s.pump(500);
    s.send("\r");  // closes the box where there is one
    const int status = s.wait(3000);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    expect_given_back(s);
    EXPECT_NE(screen_text(s).find(c.said), std::string::npos) << screen_text(s);
  }
#endif
}

// Stopped and continued by someone else (SIGSTOP, a debugger): meanwhile the
// shell put the terminal back to its own settings; the player takes it again.
TEST_F(TerminalRestoreTest, StopAndContinueFromOutsideTakeTheTerminalAgain) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
  s.pump(300);
  s.signal(SIGSTOP);
  s.pump(200);
  s.set_settings(s.settings_before());  // what a shell does when its job stops
  s.signal(SIGCONT);
  s.pump(300);
  EXPECT_FALSE(same_settings(s.settings_before(), s.settings_now())) << "raw keys again";
  EXPECT_FALSE(s.cursor_visible());
  s.send("typed");  // not echoed into the picture
  s.pump(200);
  EXPECT_EQ(screen_text(s).find("typed"), std::string::npos);
  s.send("\033");
  EXPECT_EQ(s.wait(2000), 0);
  expect_given_back(s);
}

// A terminal that stops reading (a stalled link, a paused emulator): a signal
// still ends the player within a second, and the terminal is given back once
// it reads again.
TEST_F(TerminalRestoreTest, ASignalEndsThePlayerEvenWhileItsTerminalIsStalled) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
  s.pump(300);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // output fills up and blocks
  s.signal(SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  s.pump(100);  // the terminal reads again
  const int status = s.running() ? wait_without_reading(s, 1000) : s.wait(0);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  s.pump(100);
  expect_given_back(s);
}

// Left non-blocking by another program: output waits for room instead of
// being dropped, the restore included.
TEST_F(TerminalRestoreTest, ANonBlockingTerminalLosesNoByte) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
  s.make_terminal_nonblocking();
  s.pump(200);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // full: the player gets EAGAIN
  s.pump(1000);
  s.send("\033");
  ASSERT_EQ(s.wait(3000), 0);
  expect_given_back(s);
  // A sequence cut short would leave its digits and brackets in the picture
  // (the last rows hold the lines printed after the show).
  for (int y = 0; y < 45; ++y) {
    for (int x = 0; x < 80; ++x) {
      const char32_t c = s.cell(x, y).ch;
      ASSERT_TRUE(c == U' ' || c == U'\u00A8' || c == U'\u00B7' || c == U'\u00B9')
          << "U+" << std::hex << int(c) << " at " << std::dec << x << "," << y;
    }
  }
}

TEST_F(TerminalRestoreTest, KeysOneAtATimeEscapeOnlyAlone) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> sends;  // bytes, then milliseconds to wait
    bool ends;
  } cases[] = {
      {"Escape behind other keys, in one read", {{"xy\033", 600}}, true},
      {"Alt+[ and then Escape", {{"\033[", 300}, {"\033", 600}}, true},
      {"ESC O and then Escape", {{"\033O", 300}, {"\033", 600}}, true},
      {"cursor up split 30 ms apart", {{"\033", 30}, {"[A", 600}}, false},
      {"cursor up whole", {{"\033[A", 600}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
    s.pump(300);
    for (const auto& [bytes, ms] : c.sends) {
      s.send(bytes);
      s.pump(ms);
    }
    EXPECT_EQ(!s.running(), c.ends);
    if (s.running()) s.send("\033");
    EXPECT_EQ(s.wait(2000), 0);
    expect_given_back(s);
  }
}

TEST_F(TerminalRestoreTest, CtrlLRedrawsWhatAnotherProgramWroteOver) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 50);
  s.pump(400);
  s.scribble("\033[5;5HSCRIBBLED OVER THE PICTURE");
  s.pump(200);
  ASSERT_NE(s.row_text(4).find("SCRIBBLED"), std::string::npos);
  s.send("\x0c");
  s.pump(300);
  EXPECT_EQ(s.row_text(4).find("SCRIBBLED"), std::string::npos) << s.row_text(4);
  s.send("\033");
  EXPECT_EQ(s.wait(2000), 0);
}

// The locale's character set: UTF-8, Latin-1 where the marks exist, plain
// ASCII stand-ins otherwise.
TEST_F(TerminalRestoreTest, FollowsTheLocalesCharacterSet) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    bool ascii_only;
  } cases[] = {
      {"C locale", {"LC_ALL=C", "LANG=C"}, true},
      {"C.UTF-8", {"LC_ALL=C.UTF-8"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession s({PLAYER_PATH}, show_dir(), 80, 50, c.env);
    s.pump(1500);
    s.send("\033");
    ASSERT_EQ(s.wait(2000), 0);
    bool high = false;
    for (unsigned char b : s.output()) high |= b >= 0x80;
    EXPECT_EQ(high, !c.ascii_only);
    if (c.ascii_only) {
      int marks = 0;
      for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 80; ++x) {
          const char32_t ch = s.cell(x, y).ch;
          marks += ch == U'"' || ch == U'.' || ch == U'\'';
        }
      }
      EXPECT_GT(marks, 5) << "the marks' stand-ins";
    }
  }
}

TEST_F(TerminalRestoreTest, Latin1LocaleGetsLatin1Bytes) {
  TempDir locales;
  const std::string make = "localedef -i en_US -f ISO-8859-1 '" +
                           (locales.path() / "en_US.ISO-8859-1").string() + "' 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a Latin-1 locale";
  PtySession s({PLAYER_PATH}, show_dir(), 80, 50,
               {"LOCPATH=" + locales.path().string(), "LC_ALL=en_US.ISO-8859-1"});
  s.pump(1500);
  s.send("\033");
  ASSERT_EQ(s.wait(2000), 0);
  const std::string& out = s.output();
  // The marks as single Latin-1 bytes (0xA8, 0xB7, 0xB9), no UTF-8 lead byte.
  EXPECT_TRUE(out.find('\xA8') != std::string::npos || out.find('\xB7') != std::string::npos ||
              out.find('\xB9') != std::string::npos);
  EXPECT_EQ(out.find('\xC2'), std::string::npos);
}

TEST_F(TerminalRestoreTest, DumbOrUnknownTerminalIsRefused) {
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"TERM=dumb"}, std::vector<std::string>{"TERM"}}) {
    PtySession s({PLAYER_PATH}, show_dir(), 80, 50, env);
    const int status = s.wait(3000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(s.row_text(0).find("player: "), std::string::npos) << s.row_text(0);
    EXPECT_EQ(s.output().find("\033["), std::string::npos) << "no escape sequences";
  }
}

// A title is set only where the terminal can give its own back, and then is.
TEST_F(TerminalRestoreTest, TitleOnlyWhereItIsGivenBack) {
  struct Case {
    const char* what;
    std::vector<std::string> env;
    bool title;
  } cases[] = {
      {"xterm says who it is", {"TERM=xterm-256color", "XTERM_VERSION=XTerm(379)"}, true},
      {"a name alone proves nothing", {"TERM=xterm-256color", "XTERM_VERSION"}, false},
      {"Konsole borrows xterm's name and keeps no title stack",
       {"TERM=xterm-256color", "XTERM_VERSION", "KONSOLE_VERSION=230804"}, false},
      {"GNU screen", {"TERM=screen"}, false},
      {"rxvt-unicode", {"TERM=rxvt-unicode"}, false},
      {"tmux", {"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env = {"TMUX", "STY", "KONSOLE_VERSION", "KITTY_WINDOW_ID",
                                    "TERM_PROGRAM"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    PtySession s({PLAYER_PATH}, show_dir(), 80, 50, env);
    s.pump(300);
    s.send("\033");
    ASSERT_EQ(s.wait(2000), 0);
    const std::string& out = s.output();
    EXPECT_EQ(out.find("\033]2;") != std::string::npos, c.title);
    if (c.title) {
      EXPECT_LT(out.find("\033[22;0t"), out.find("\033]2;")) << "kept before";
      EXPECT_GT(out.rfind("\033[23;0t"), out.rfind("\033]2;")) << "given back after";
    }
  }
}

TEST_F(TerminalRestoreTest, LargerTerminalHasThePictureInItsMiddle) {
  PtySession s({PLAYER_PATH}, show_dir(), 100, 60);
  for (int waited = 0; waited < 3000 && s.cell(10, 54).bg != 0; waited += 10) s.pump(10);
  // The picture's cells are drawn (black background) from (10, 5) to (89, 54);
  // around it the terminal keeps its own background.
  EXPECT_EQ(s.cell(10, 5).bg, 0);
  EXPECT_EQ(s.cell(89, 54).bg, 0);
  EXPECT_EQ(s.cell(9, 5).bg, -1);
  EXPECT_EQ(s.cell(90, 54).bg, -1);
  EXPECT_EQ(s.cell(10, 4).bg, -1);
  EXPECT_EQ(s.cell(10, 55).bg, -1);
  s.send("\033");
  EXPECT_EQ(s.wait(2000), 0);
  expect_given_back(s);
}

TEST_F(TerminalRestoreTest, SmallerTerminalIsAskedToGrowThenClipped) {
  PtySession s({PLAYER_PATH}, show_dir(), 80, 24);
  for (int waited = 0; waited < 5000 && s.row_text(23).find("needs") == std::string::npos;
       waited += 20)
    s.pump(20);
  EXPECT_NE(s.output().find("\033[8;50;80t"), std::string::npos) << "asked for 80x50";
  // This terminal does not grow: the picture is clipped and the user told.
  EXPECT_NE(s.row_text(23).find("needs 80x50"), std::string::npos) << s.row_text(23);
  s.send("\033");
  EXPECT_EQ(s.wait(2000), 0);
  expect_given_back(s);
}

TEST_F(TerminalRestoreTest, MissingSoundFileIsNamedWithTheReason) {
  TempDir empty;
  PtySession s({PLAYER_PATH}, empty.path().string(), 80, 50);
  s.pump(500);
  s.send("\r");
  const int status = s.wait(2000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = screen_text(s);
  EXPECT_NE(text.find("player: cannot open plumatide.WAV: "), std::string::npos) << text;
  EXPECT_NE(text.find("synth writes it"), std::string::npos) << text;
  expect_given_back(s);
}

}  // namespace
