#include <unistd.h>

#include <cstdio>

#include "player/clock.h"
#include "player/run_player.h"
#include "player/sound/sound_engine.h"
#include "player/terminal/terminal_console.h"

int main() {
  if (!::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "player: standard output is not a terminal; run it in an 80x50 terminal\n");
    return 2;
  }
  use_console_device(terminal_console());
  use_audio_engine(sound_engine());
  use_clock(monotonic_clock());
  const int status = run_player();
  console_device().close();
  return status;
}
