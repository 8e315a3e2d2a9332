// A picture made into sound whose spectrogram shows it: rows are frequencies
// (the top row the highest), columns are time, brightness is loudness.
#pragma once

#include <vector>

#include "synth/image_input.h"
#include "synth/placement_defaults.h"

struct PicturePlacement {
  double seconds = kDefaultPictureSeconds;
  double low_hz = kDefaultLowHz;    // the bottom edge of the lowest row
  double high_hz = kDefaultHighHz;  // the top edge of the highest row
  bool log_scale = false;           // rows spaced evenly in log frequency rather than in Hz
  // Black-but-one is this far below white; black is silence.
  double contrast_db = kDefaultContrastDb;
  int rate = kDefaultRate;
};

// The loudness of a pixel relative to white, as an amplitude: brightness b
// sits at (b - 1) * contrast_db on a dB scale, 0 is silence, and the opacity
// scales the result (transparent is silence).
float pixel_amplitude(float brightness, float opacity, double contrast_db);

// The sound, mono at placement.rate, placement.seconds long. An inverse
// short-time Fourier transform: each frame's spectrum is the picture resampled
// to the transform's bins at the frame's time, each bin a sinusoid continuous
// from frame to frame (a phase of its own, advancing with the bin's
// frequency), Hann windows added with a hop of a quarter frame. A white pixel's
// bin is a sine as loud as a stroke's middle (10000/32768/4 of full scale);
// where the bins together would pass 0.9 of full scale, the whole sound is
// scaled down to peak there. The frame length follows the picture (see
// frame_length): bins about 20 Hz or narrower, frames at most two columns.
std::vector<float> picture_to_sound(const Picture& picture, const PicturePlacement& placement);
