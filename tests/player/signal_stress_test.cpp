// Starts the real player in a pseudo-terminal again and again, and ends it at
// a random moment (during start-up, mid-show, or inside the message box) with
// SIGINT, SIGTERM, SIGHUP or the Escape key. Every time the terminal's settings
// must be as before, the cursor shown, and the exit status the expected one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

constexpr int kRuns = 36;

TEST(SignalStress, TerminalIsRestoredEveryTime) {
  TempDir show;
  const std::string cmd =
      std::string("cd '") + show.path().string() + "' && '" + SYNTH_PATH + "' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  TempDir empty;  // no sound file: the message box

  std::mt19937 random(20261213);
  const int actions[] = {SIGINT, SIGTERM, SIGHUP, 0};  // 0: the Escape key
  int failures = 0;
  for (int run = 0; run < kRuns; ++run) {
    const int action = actions[run % 4];
    const int moment = (run / 4) % 3;  // start-up, mid-show, message box
    const int delay_ms =
        moment == 0 ? static_cast<int>(random() % 40) : 100 + static_cast<int>(random() % 900);
    PtySession s({PLAYER_PATH}, (moment == 2 ? empty : show).path().string(), 80, 50);
    if (delay_ms > 0) s.pump(delay_ms);
    if (action == 0) {
      s.send("\033");
    } else {
      s.signal(action);
    }
    const int status = s.wait(5000);

    bool ok = true;
    std::string why;
    if (action != 0) {
      ok = WIFSIGNALED(status) && WTERMSIG(status) == action;
      why = "status " + std::to_string(status);
    } else if (moment == 0) {
      // Escape typed while the player starts: it ends the show, or, when the
      // key came before the terminal was set up, waits in the line buffer;
      // either way the player must end cleanly when asked again.
      if (s.running()) {
        s.send("\033");
        const int again = s.wait(5000);
        ok = WIFEXITED(again) && WEXITSTATUS(again) == 0;
      } else {
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      why = "escape at start-up";
    } else {
      const int want = moment == 2 ? 1 : 0;  // the box closes with status 1
      ok = WIFEXITED(status) && WEXITSTATUS(status) == want;
      why = "status " + std::to_string(status);
    }
    if (!same_settings(s.settings_before(), s.settings_now())) {
      ok = false;
      why += ", terminal settings changed";
    }
    if (!s.cursor_visible()) {
      ok = false;
      why += ", cursor hidden";
    }
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "run " << run << " (action " << action << ", moment " << moment << ", after "
                    << delay_ms << " ms): " << why;
    }
  }
  std::printf("signal stress: %d runs, %d failures\n", kRuns, failures);
  RecordProperty("runs", kRuns);
  RecordProperty("failures", failures);
}

}  // namespace
