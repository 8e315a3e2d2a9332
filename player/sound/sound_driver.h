// Which of SDL's audio drivers plays the show: the one the environment asks
// for, or the first that starts, else SDL's dummy driver, which consumes the
// samples in real time and silently, so the show is never blank.
#pragma once

#include <functional>
#include <string>

struct SoundDriverStart {
  bool started = false;          // SDL's audio subsystem is running (and is to be quit)
  std::string silent_reason;     // why the show is silent, or empty when it is not
  std::string no_output_reason;  // why nothing at all can play, not even silently, or empty
};

// The hints every start of SDL's audio gives (the drivers tried where the
// machine has no sound card, the name a sound server lists the program
// under); true when there is no sound card.
bool set_sound_driver_hints();

// Starts SDL's audio and has open_device open the output on the driver chosen;
// the sound libraries' own messages are kept off stderr meanwhile. Throws
// std::bad_alloc where not even the silent output started for want of memory.
SoundDriverStart start_sound_driver(const std::function<bool()>& open_device);
