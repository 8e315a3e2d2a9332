// The real audio engine: libsndfile decodes, SDL2 plays (through its dummy
// driver, in real time and silently, when no sound device opens), FFTW
// analyses what is being handed to the output.
#pragma once

#include "player/audio_engine.h"

const AudioEngine* sound_engine();
