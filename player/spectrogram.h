// Keeps a picture of the recent spectrum that scrolls from right to left, one
// column per 1/50 s, and puts it into the scene every frame.
#pragma once

#include "player/render/frame_buffers.h"
#include "player/sound/audio_engine.h"

// Same grid as the scene. Within a column frequency grows upwards: row 49
// shows spectrum band 1, row 0 band 50. Column 80 and row 50 stay 0.
struct SpectrogramImage : ColorGrid {};

extern SpectrogramImage spectrogram_image;

// Step number (whole 1/50 s steps of t) at which the last column was added.
extern float last_step;

// t: seconds since the show started. Reads the current spectrum of audio; for every
// 1/50 s step begun since the last column (at most a picture's width),
// scrolls the picture one column left and adds a column of 30 x bands 1..50 at
// column 79, in green, blue or red by sin(5 x the step's time, t for the
// newest); then copies the picture into the visible scene_buffer.
void update_spectrogram(float t, AudioEngine& audio);
