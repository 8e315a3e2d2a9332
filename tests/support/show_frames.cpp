/*
 * Records the show's frames by driving the player's parts directly on a scripted clock. Each step
 * analyses the sound at the frame's moment, advances the spectrogram, resolves the buffers into
 * the console frame and copies it out.
 */
#include "support/show_frames.h"

#include <algorithm>
#include <string>

#include "player/render/resolve.h"
#include "player/run_player.h"
#include "player/sound/sound_decoder.h"
#include "player/sound/sound_engine.h"
#include "player/sound/spectrum_analyzer.h"
#include "player/spectrogram.h"
#include "synth/synth_program.h"

std::vector<ConsoleFrame> record_show_frames(double seconds, FrameSize size) {
  const std::vector<float> sound = default_sound_samples();

  ShowPicture picture(size);
  picture.buffers.clear();
  picture.colors.build();
  SpectrumAnalyzer analyzer{kSpectrumGain};

  std::vector<ConsoleFrame> frames;
  // At 100 frames a second, 0.5 s gives 50 frames, and frame f stands at 10·f ms.
  const int count = static_cast<int>(seconds * 100);
  frames.reserve(static_cast<size_t>(count));
  for (int f = 0; f < count; ++f) {
    const int ms = 10 * f;
    const float* bands = analyzer.analyse(sound.data(), static_cast<long>(sound.size()),
                                          static_cast<long>(ms) * kSampleRate / 1000);
    picture.spectrogram.update(bands, static_cast<float>(ms / 1000.0), picture.buffers.scene);
    resolve_frame(picture.buffers, picture.colors, picture.frame, style_marks);
    frames.push_back(picture.frame);
  }
  return frames;
}
