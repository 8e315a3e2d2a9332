// Keeps a picture of the recent spectrum that scrolls from right to left, one
// column per 1/50 s, and puts it into the scene every frame.
#pragma once

#include "player/console/console_frame.h"
#include "player/render/frame_buffers.h"
#include "player/sound/audio_engine.h"

// Same grid as the scene. Within a column frequency grows upwards: the bottom
// row shows spectrum band 1, the row above band 2, and so on (for 50 rows, row
// 49 band 1 and row 0 band 50). The stored column and row past the visible
// ones stay 0.
struct SpectrogramImage : ColorGrid {
  using ColorGrid::ColorGrid;
};

// The scrolling picture of one show, of any size up to kSpectrumBands - 1 rows.
struct Spectrogram {
  explicit Spectrogram(FrameSize size = kShowSize) : image(size) {}

  // t: seconds since the show started; spectrum: the current spectrum, read
  // only when a column is added. For every 1/50 s step begun since the last
  // column (at most the picture's width), scrolls the picture one column left
  // and adds a column of 30 x bands 1..rows at the right edge, in green, blue
  // or red by sin(5 x the step's time, t for the newest); then copies the
  // picture into the visible scene (of the picture's size).
  void update(const float* spectrum, float t, SceneBuffer& scene);

  SpectrogramImage image;
  // Step number (whole 1/50 s steps of t) at which the last column was added.
  float last_step = 0.0f;
};

// A default spectrogram, 80 x 50, drawn into the default scene_buffer.
extern SpectrogramImage& spectrogram_image;
extern float& last_step;

// Reads the current spectrum of audio and updates the default spectrogram.
void update_spectrogram(float t, AudioEngine& audio);
