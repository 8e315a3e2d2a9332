// The real audio engine: libsndfile decodes, SDL2 plays (through its dummy
// driver, in real time and silently, when no sound device opens), KissFFT
// analyses what is being handed to the output.
#pragma once

#include <stdexcept>

#include "player/sound/audio_engine.h"

// The sound's thread could not be started: the system's limit of threads or
// processes was reached (no room for its stack is std::bad_alloc instead).
class ThreadStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The spectrum's scale: a sine of amplitude A reads 1.4 A. Measured over the
// whole show (tools/show_picture): at 1.0 the cells that the strokes light
// read 0.21 at the median, 0.47 at the 90th and 0.71 at the 99th percentile
// once the scroller's gain of 30 is applied, so the picture stayed dim and the
// short vertical strokes nearly vanished. At 1.4 the brightest 1% reach 1.0;
// the rest stay inside [0, 1], where the console can show them.
inline constexpr float kSpectrumGain = 1.4f;

const AudioEngine* sound_engine();

// Why the show was silent (no sound device or driver, whatever SDL_AUDIODRIVER
// asked for; or it asked for none), or null when the sound played.
const char* sound_silent_reason();
