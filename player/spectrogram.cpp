#include "player/spectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SpectrogramImage spectrogram_image;
float last_step = 0.0f;

namespace {

constexpr float kStepsPerSecond = 50.0f;
constexpr float kGain = 30.0f;
constexpr float kStripeRate = 5.0f;  // radians per second of the colour selector
constexpr double kStripeThreshold = 0.3;
constexpr int kNewColumn = kVisibleColumns - 1;
constexpr int kColumnFloats = 3 * kGridRows;  // one stored column, rows 0..50
constexpr int kVisibleFloats = 3 * kVisibleRows;

// Which channel a new column is drawn in: green above 0.3, blue below -0.3,
// red in between; none for NaN. The float s is compared with double constants.
int stripe_channel(float t) {
  const float s = static_cast<float>(std::sin(static_cast<double>(kStripeRate) * t));
  if (s > kStripeThreshold) return 1;
  if (s < -kStripeThreshold) return 2;
  if (s >= -kStripeThreshold && s <= kStripeThreshold) return 0;
  return -1;
}

// Net effect of scrolling through the scene and storing the result back: the
// picture moves one column left and the new column enters at column 79.
void add_column(const float* spectrum, float t) {
  std::memmove(spectrogram_image.at(0, 0), spectrogram_image.at(1, 0),
               sizeof(float) * kColumnFloats * (kVisibleColumns - 1));
  const int channel = stripe_channel(t);
  float* column = spectrogram_image.at(kNewColumn, 0);
  for (int i = 0; i < kVisibleRows; ++i) {
    float* cell = column + 3 * i;
    cell[0] = cell[1] = cell[2] = 0.0f;
    if (channel >= 0)
      cell[channel] = static_cast<float>(static_cast<double>(kGain) * spectrum[50 - i]);
  }
}

}  // namespace

void update_spectrogram(float t, AudioEngine& audio) {
  const float* spectrum = audio.spectrum();
  const float a = static_cast<float>(std::floor(static_cast<double>(t) * kStepsPerSecond));
  if (a > last_step) {
    // Every step that is due enters, however few frames there were (a slow
    // terminal link, a busy machine), so the time axis keeps time with the
    // sound: one column per 1/50 s. The columns of steps a frame missed show
    // the spectrum of now, each in the stripe colour of its own time. A step
    // number that is not finite adds one column, as a single step does.
    const float due = std::isfinite(a) ? std::min(a - last_step, float{kVisibleColumns}) : 1.0f;
    const int columns = static_cast<int>(due);
    for (int k = columns - 1; k >= 0; --k) {
      const float at =
          k == 0 ? t : static_cast<float>(static_cast<double>(a - static_cast<float>(k)) / kStepsPerSecond);
      add_column(spectrum, at);
    }
    last_step = a;
  }
  for (int x = 0; x < kVisibleColumns; ++x) {
    std::memcpy(scene_buffer.at(x, 0), spectrogram_image.at(x, 0), sizeof(float) * kVisibleFloats);
  }
}
