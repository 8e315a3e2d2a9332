// The console frames of the real show, made headless: synth's score and
// filter, the spectrum of the sound at each frame's moment, the scroller and
// the resolve, on a scripted clock of 100 frames a second from t = 0.
#pragma once

#include <vector>

#include "player/console/cell_shader.h"

// The frames of the show's first seconds, in order. Replaces the player's
// picture state (colour table, spectrogram, buffers) as a new show would.
std::vector<ConsoleFrame> record_show_frames(double seconds);
