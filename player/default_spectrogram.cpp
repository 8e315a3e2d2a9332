// The default spectrogram behind the names spectrogram_image, last_step and
// update_spectrogram, drawn into the default picture's scene_buffer. Kept in a
// file of its own so that a program that draws in pictures of its own (the
// player) does not carry the default ones.
#include "player/render/default_picture.h"
#include "player/spectrogram.h"

namespace {
Spectrogram default_spectrogram{kShowSize};
}  // namespace

SpectrogramImage& spectrogram_image = default_spectrogram.image;
float& last_step = default_spectrogram.last_step;

void update_spectrogram(float t, AudioEngine& audio) {
  default_spectrogram.update(audio.spectrum(), t, scene_buffer);
}
