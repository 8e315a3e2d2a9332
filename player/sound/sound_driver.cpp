#include "player/sound/sound_driver.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include "common/stderr_to_null.h"
#include "player/sound/thread_start.h"

bool set_sound_driver_hints() {
  // Without a sound card, ALSA can only reach a sound server, which SDL tries
  // first anyway; its own probe would only cost a tenth of a second of
  // start-up (SDL waits for its first device scan). An explicit
  // SDL_AUDIODRIVER still decides.
  struct stat cards {};
  const bool no_card = ::stat("/dev/snd", &cards) != 0;
  if (no_card) SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire");
  // Sound servers list the stream under the program's name (SDL_APP_NAME in
  // the environment still decides).
  SDL_SetHint(SDL_HINT_APP_NAME, "plumatide-player");
  return no_card;
}

SoundDriverStart start_sound_driver(const std::function<bool()>& open_device) {
  SoundDriverStart out;
  QuietStderr quiet;
  const char* asked = SDL_getenv("SDL_AUDIODRIVER");
  const bool chose_dummy = asked != nullptr && SDL_strcasecmp(asked, "dummy") == 0;
  // SDL's disk driver writes the sound into a file in the current directory:
  // a player writes no files, so it plays silently instead, and says why.
  if (asked != nullptr && SDL_strcasestr(asked, "disk") != nullptr) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && open_device()) {
      out.started = true;
      out.silent_reason = std::string("SDL_AUDIODRIVER=") + asked +
                          " would write the sound into a file; it was not used";
      return out;
    }
  }
  const bool no_card = set_sound_driver_hints();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    out.started = true;
    if (open_device()) {
      if (chose_dummy) out.silent_reason = "SDL_AUDIODRIVER=dummy asks for no sound";
      return out;
    }
    out.silent_reason = std::string("no sound device opened (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    out.started = false;
  } else if (no_card && (asked == nullptr || *asked == '\0')) {
    out.silent_reason = "no sound card and no sound server";
  } else {
    out.silent_reason = std::string("no sound driver started (") + SDL_GetError() + ")";
  }
  if (asked != nullptr && *asked != '\0')
    out.silent_reason += std::string(" with SDL_AUDIODRIVER=") + asked;
  // SDL's dummy driver consumes the samples in real time, so the show runs
  // the same, silently, whatever the environment asked for.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    out.started = true;
    if (open_device()) return out;
  }
  // Even the silent output did not start: where that is for want of memory
  // (its thread has no room), it is said as such.
  throw_if_no_room_for_a_stack();
  out.no_output_reason = std::string("no sound output could be started, not even a silent one (") +
                         SDL_GetError() + ")";
  return out;
}
