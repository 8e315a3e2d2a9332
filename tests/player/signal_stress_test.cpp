// Starts the real player in a pseudo-terminal again and again, and ends it at
// a random moment (during start-up, mid-show, or inside the message box) with
// one of the signals whose default action ends a process, a fault, a stop and
// continue from outside followed by the Escape key, or the Escape key alone.
// Every time the terminal's settings must be as before, the cursor shown, and
// the exit status the expected one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <string>

#include "support/pty_session.h"
#include "support/show_file.h"
#include "support/temp_dir.h"

namespace {

// The actions: signals (ended by that signal), and two of the player's own.
constexpr int kEscape = 0;
constexpr int kStopContinue = -1;
const int kActions[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE,       SIGALRM,
                        SIGUSR1, SIGUSR2, SIGSEGV,   SIGABRT, SIGBUS,        SIGFPE,
                        SIGILL,  SIGXCPU, SIGVTALRM, SIGPROF, kStopContinue, kEscape};
constexpr int kActionCount = sizeof kActions / sizeof kActions[0];
constexpr int kRuns = 3 * kActionCount;  // each action at each moment

TEST(SignalStress, TerminalIsRestoredEveryTime) {
  TempDir show;
  ASSERT_TRUE(write_show_file(show.path().string(), SYNTH_PATH));
  TempDir empty;  // no sound file: the message box

  std::mt19937 random(20261213);
  int failures = 0;
  for (int run = 0; run < kRuns; ++run) {
    const int action = kActions[run % kActionCount];
    const int moment = run / kActionCount;  // start-up, mid-show, message box
    const int delay_ms =
        moment == 0 ? static_cast<int>(random() % 40) : 100 + static_cast<int>(random() % 900);
    // A fault signal sent before the player's handlers are in place ends it by
    // the default action; AddressSanitizer's own handlers would report it
    // instead (with exit status 1), so they stand aside here.
    PtySession s({PLAYER_PATH}, (moment == 2 ? empty : show).path().string(), 80, 50,
                 {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                  "handle_abort=0"});
    if (delay_ms > 0) s.pump(delay_ms);
    if (action == kEscape) {
      s.send("\033");
    } else if (action == kStopContinue) {
      s.signal(SIGSTOP);
      s.pump(100);
      s.set_settings(s.settings_before());  // as a shell does while its job is stopped
      s.signal(SIGCONT);
      s.pump(200);
      s.send("\033");
    } else {
      s.signal(action);
    }
    // SIGPIPE is ignored until the terminal is taken (a reader of stderr that
    // has gone away costs a line, not the exit status), so one sent that early
    // leaves the player running: it must then end cleanly on Escape.
    const bool may_be_ignored = action == SIGPIPE && moment == 0;
    int status = s.wait(may_be_ignored ? 1000 : 5000);
    bool ignored = false;
    if (may_be_ignored && s.running()) {
      ignored = true;
      s.send("\033");
      status = s.wait(5000);
    }

    bool ok = true;
    std::string why;
    if (ignored) {
      ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      why = "escape after an early SIGPIPE, status " + std::to_string(status);
    } else if (action > 0) {
      ok = WIFSIGNALED(status) && WTERMSIG(status) == action;
      why = "status " + std::to_string(status);
    } else if (moment == 0 || action == kStopContinue) {
      // Escape typed while the player starts, or while it has not yet taken
      // the terminal back after a stop: it ends the show, or, when the key
      // came while the terminal was still line-buffered, waits there; either
      // way the player must end cleanly when asked again.
      const int want = moment == 2 ? 1 : 0;  // the box closes with status 1
      if (s.running()) {
        s.send("\033");
        const int again = s.wait(5000);
        ok = WIFEXITED(again) && WEXITSTATUS(again) == want;
      } else {
        ok = WIFEXITED(status) && WEXITSTATUS(status) == want;
      }
      why = action == kStopContinue ? "escape after stop and continue" : "escape at start-up";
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
