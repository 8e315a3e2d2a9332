// The console frames of the real show, made headless: synth's score and
// filter, the spectrum of the sound at each frame's moment, the scroller and
// the resolve, on a scripted clock of 100 frames a second from t = 0.
#pragma once

#include <vector>

#include "player/console/console_frame.h"

// The frames of the show's first seconds, in order, drawn in a picture of its
// own of size (the show's 80 x 50, or any other: the spectrogram then shows
// as many bands as it has rows).
std::vector<ConsoleFrame> record_show_frames(double seconds, FrameSize size = kShowSize);
