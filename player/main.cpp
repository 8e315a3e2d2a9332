#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "common/quote.h"
#include "common/standard_descriptors.h"
#include "player/clock.h"
#include "player/run_player.h"
#include "player/sound/sound_engine.h"
#include "player/sound/thread_start.h"
#include "player/terminal/cp850.h"
#include "player/terminal/terminal_claim.h"
#include "player/terminal/terminal_console.h"
#include "player/terminal/terminal_restore.h"

int main(int argc, char** argv) {
  const unsigned closed = open_closed_standard_descriptors();
  // A reader of stderr that has gone away (a closed pipe) costs a line, not
  // the exit status. (While the show runs, a SIGPIPE sent from outside still
  // ends it with the terminal given back.)
  std::signal(SIGPIPE, SIG_IGN);
  // The terminal's character set, before anything is said: quoted names are
  // escaped by its rules.
  std::setlocale(LC_CTYPE, "");
  ShowSound sound;
  PlayerView view;
  const int done = read_player_command_line(argc, argv, sound, view, stdout, stderr);
  if (done >= 0) return done;
  if (sound.length == SoundLength::kWhole && std::strcmp(sound.path, "-") == 0 &&
      (closed & 1u) != 0) {
    std::fputs("player: cannot read a sound from standard input: it is closed\n", stderr);
    return 1;
  }
  std::string why;
  if (!terminal_is_usable(why)) {
    std::fprintf(stderr, "player: %s; run it in an 80x50 terminal\n", why.c_str());
    return 2;
  }
  if (!claim_terminal(why)) {
    std::fprintf(stderr, "player: %s\n", why.c_str());
    return 1;
  }
  // The show's clock leaves out the time the program spent stopped.
  MonotonicClock clock;
  TerminalConsole console(kShowSize,
                          [&clock](uint32_t stopped_ms) { clock.leave_out(stopped_ms); });
  ViewerSettings settings;
  if (sound.length == SoundLength::kWhole) {
    if (!view.colors)
      view.colors = detect_color_depth(std::getenv("COLORTERM"),
                                       terminfo_file_colors(terminfo_entry(std::getenv("TERM"))));
    if (!viewer_settings(sound, view, settings, why)) {
      std::fprintf(stderr, "player: cannot show %s: %s\n", settings.name.c_str(), why.c_str());
      return 1;
    }
    settings.name = cp850_text(settings.name);
    sound.view = &settings;
    // A user's sound fills the window, its name is the window's title, and a
    // named file is opened before the screen is taken.
    console.fill_screen();
    console.set_title(shown_name(sound));
    sound.open_first = opens_at_once(sound.path);
  }
  // An exception that escapes anywhere (a thread included): the terminal
  // first, then a word of what happened.
  std::set_terminate([] {
    restore_terminal_for_good();
    std::fputs("player: ended by an unexpected error\n", stderr);
    std::abort();
  });
  SoundEngine audio;
  int status;
  try {
    status = run_player(console, audio, clock, sound);
  } catch (const std::bad_alloc&) {
    console.close();
    std::fputs("player: out of memory\n", stderr);
    return 1;
  } catch (const ThreadStartError& e) {
    console.close();
    std::fprintf(stderr, "player: cannot start a thread: %s (too many threads or processes)\n",
                 e.what());
    return 1;
  }
  console.close();
  if (console.lost()) {
    std::fputs("player: the terminal hung up\n", stderr);
    return 1;
  }
  if (const char* why = status == 0 ? audio.silent_reason() : nullptr)
    std::fprintf(stderr, "player: the sound was silent: %s\n", quote_for_terminal(why).c_str());
  return status;
}
