// What users and their shells do beside the show: a second player on the same
// terminal, stops and kills of a background job, a terminal that hangs up,
// unknown terminal kinds, closed standard input, names that hold escape
// sequences. The real player runs in a pseudo-terminal read back through
// libvterm; job control comes from an interactive shell in it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/show_file.h"
#include "support/terminal_checks.h"
#include "support/temp_dir.h"

namespace {

class HostileUseTest : public ShowFileSuite {
 protected:
  // Pumps until text shows on the screen, or ms pass.
  static bool pump_until_shown(PtySession& s, const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (screen_text(s).find(text) != std::string::npos) return true;
      s.pump(50);
    }
    return screen_text(s).find(text) != std::string::npos;
  }

  static std::string quoted_player() { return std::string("'") + PLAYER_PATH + "'"; }
};

// Two players on one terminal: the one that has it keeps it, the other is
// refused without touching it (no job control), or waits stopped in the
// background until fg brings it (job control); the terminal ends as it was.
TEST_F(HostileUseTest, TwoPlayersOnOneTerminal) {
  {
    SCOPED_TRACE("no job control: the second is refused");
    const std::string cmd = quoted_player() + " & sleep 0.5; " + quoted_player() +
                            " 2>err; echo $? > second; wait; echo first=$?";
    PtySession s({"/bin/sh", "-c", cmd}, show_dir(), 80, 50);
    s.pump(1500);
    EXPECT_NE(read_file(std::filesystem::path(show_dir()) / "err")
                  .find("player: another player is showing on this terminal"),
              std::string::npos);
    s.send("\033");
    ASSERT_EQ(s.wait(3000), 0);
    EXPECT_EQ(read_file(std::filesystem::path(show_dir()) / "second"), "1\n");
    const std::string text = screen_text(s);
    EXPECT_NE(text.find("first=0"), std::string::npos) << text;
    expect_given_back(s);
  }
  {
    SCOPED_TRACE("job control: the background one waits for fg");
    PtySession s({"/bin/sh", "-i"}, show_dir(), 80, 50);
    s.pump(200);
    s.send(quoted_player() + " & " + quoted_player() + "\r");
    s.pump(1000);
    EXPECT_FALSE(s.cursor_visible()) << "the foreground one shows";
    s.send("\033");
    s.pump(800);
    expect_given_back(s);
    s.send("fg\r");
    s.pump(800);
    EXPECT_FALSE(s.cursor_visible()) << "the other one shows once in the foreground";
    s.send("\033");
    s.pump(800);
    s.send("echo fg-status-$?\r");
    EXPECT_TRUE(pump_until_shown(s, "fg-status-0", 2000)) << screen_text(s);
    expect_given_back(s);
    s.send("exit\r");
    s.wait(2000);
  }
}

// A player in a session of its own (setsid) on a terminal that another
// session's shell reads from is refused: that shell would get the keys.
TEST_F(HostileUseTest, AnotherSessionsTerminalIsRefused) {
  TempDir out;
  const std::string status = (out.path() / "status").string();
  const std::string err = (out.path() / "err").string();
  const std::string cmd =
      "setsid -w " + quoted_player() + " 2>'" + err + "'; echo $? > '" + status + "'";
  PtySession s({"/bin/sh", "-c", cmd}, show_dir(), 80, 50);
  s.wait(3000);
  EXPECT_EQ(read_file(status), "1\n");
  EXPECT_NE(read_file(err).find("belongs to another session"), std::string::npos) << read_file(err);
  EXPECT_TRUE(same_settings(s.settings_before(), s.settings_now()));
  EXPECT_TRUE(s.cursor_visible());
}

// SIGTTIN and SIGTTOU from outside stop the show as Ctrl-Z does: the
// terminal is given back first, and fg takes it again.
TEST_F(HostileUseTest, EveryStopSignalGivesTheTerminalBack) {
  for (int sig : {SIGTTIN, SIGTTOU, SIGTSTP}) {
    SCOPED_TRACE(strsignal(sig));
    PtySession s({"/bin/sh", "-i"}, show_dir(), 80, 50,
                 {"XTERM_VERSION=XTerm(379)", "TMUX", "KONSOLE_VERSION"});
    s.pump(200);
    s.send(quoted_player() + "\r");
    s.pump(600);
    ASSERT_FALSE(s.cursor_visible());
    const std::vector<pid_t> players = s.children();
    ASSERT_EQ(players.size(), 1u);
    ::kill(players[0], sig);
    s.pump(600);
    expect_given_back(s);
    const std::string& out = s.output();
    EXPECT_GT(out.rfind("\033[23;0t"), out.rfind("\033]2;")) << "the title given back";
    s.send("fg\r");
    s.pump(600);
    EXPECT_FALSE(s.cursor_visible());
    s.send("\033");
    s.pump(800);
    s.send("echo fg-status-$?\r");
    EXPECT_TRUE(pump_until_shown(s, "fg-status-0", 2000)) << screen_text(s);
    s.send("exit\r");
    s.wait(2000);
  }
}

// A player started in the background waits, stopped, without touching the
// terminal; killed there and continued, it ends at once.
TEST_F(HostileUseTest, ABackgroundPlayerKilledWhileStoppedEnds) {
  PtySession s({"/bin/sh", "-i"}, show_dir(), 80, 50);
  s.pump(200);
  s.send(quoted_player() + " &\r");
  s.pump(800);
  EXPECT_TRUE(s.cursor_visible()) << "the screen stays the shell's";
  EXPECT_TRUE(same_settings(s.settings_before(), s.settings_now()));
  s.send("kill -TERM %1; kill -CONT %1; sleep 0.5; jobs\r");
  EXPECT_TRUE(pump_until_shown(s, "Terminated", 3000)) << screen_text(s);
  EXPECT_TRUE(same_settings(s.settings_before(), s.settings_now()));
  EXPECT_TRUE(s.cursor_visible());
  s.send("exit\r");
  s.wait(2000);
}

// A terminal that hangs up without a SIGHUP reaching the player (the shell
// ignores it and does not pass it on): the show ends, with exit status 1.
TEST_F(HostileUseTest, AHungUpTerminalEndsTheShow) {
  TempDir out;
  const std::string status = (out.path() / "status").string();
  const std::string cmd = "trap '' HUP; " + quoted_player() + "; echo $? > '" + status + "'";
  PtySession s({"/bin/sh", "-c", cmd}, show_dir(), 80, 50);
  s.pump(600);
  s.hang_up();
  s.wait(3000);
  EXPECT_FALSE(s.running()) << "ended within 3 s";
  EXPECT_EQ(read_file(status), "1\n");
}

// A terminal kind is looked up in the terminfo database, never as a path.
TEST_F(HostileUseTest, UnknownTerminalKindsAreRefused) {
  TempDir terminfo;
  std::filesystem::create_directories(terminfo.path() / "m");
  std::filesystem::create_directories(terminfo.path() / "j");
  std::filesystem::copy_file("/lib/terminfo/x/xterm", terminfo.path() / "m" / "myterm");
  write_file(terminfo.path() / "j" / "junk", "not a terminfo entry at all");
  struct Case {
    std::vector<std::string> env;
    int status;
  } cases[] = {
      {{"TERM=nosuchterm"}, 2},
      {{"TERM=../../../lib/terminfo/x/xterm"}, 2},
      {{"TERM=myterm", "TERMINFO=" + terminfo.path().string()}, 0},
      {{"TERM=junk", "TERMINFO=" + terminfo.path().string()}, 2},
      {{"TERM=xterm-256color"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env[0]);
    PtySession s({PLAYER_PATH}, show_dir(), 80, 50, c.env);
    s.pump(400);
    s.send("\033");
    const int status = s.wait(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    if (c.status == 2) {
      EXPECT_NE(s.output().find("is not in the terminfo database"), std::string::npos)
          << s.output();
      EXPECT_EQ(s.output().find("\033["), std::string::npos) << "the screen was not touched";
    }
  }
}

// What the player says quotes names with their control characters escaped;
// and a closed standard input is not taken for a terminal.
TEST_F(HostileUseTest, NamesCannotDriveTheTerminalAndClosedInputIsSaidSo) {
  {
    SCOPED_TRACE("a file name with escape sequences");
    PtySession s({PLAYER_PATH, "/nonexistent\033]2;PWNED\a\033[31mRED"}, show_dir(), 80, 50);
    const int status = s.wait(3000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(s.title(), "PWNED");
    EXPECT_NE(screen_text(s).find("/nonexistent\\e]2;PWNED\\a\\e[31mRED"), std::string::npos)
        << screen_text(s);
    EXPECT_EQ(s.output().find('\033'), std::string::npos) << "the terminal is left alone";
  }
  {
    SCOPED_TRACE("player - with standard input closed");
    const std::string cmd = "exec " + quoted_player() + " - <&-";
    PtySession s({"/bin/sh", "-c", cmd}, show_dir(), 80, 50);
    const int status = s.wait(3000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(screen_text(s).find("standard input: it is closed"), std::string::npos)
        << screen_text(s);
  }
}

// What a user may name that the viewer cannot show: one line that says why,
// exit 1, and the terminal never touched. (The PNG export's own are in
// PngExport.FailuresSayWhichFileAndWhy.)
TEST_F(HostileUseTest, WhatCannotBeShownIsOneLineBeforeTheScreen) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      // A band above what plays was a black window.
      {{"--range", "23000:30000", "plumatide.WAV"}, "above all the sound holds"},
      // The terminal itself, named: the keys typed were read as sound once
      // the screen was taken.
      {{"/dev/stdin"}, "it is a terminal"},
      {{"/dev/tty"}, "it is a terminal"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{PLAYER_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " ... " + c.args.back());
    PtySession s(argv, show_dir(), 80, 24);
    const int status = s.wait(5000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << s.output();
    EXPECT_NE(s.output().find(c.says), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find('\033'), std::string::npos) << "the terminal is left alone";
  }
}

}  // namespace
