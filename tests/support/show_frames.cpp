#include "support/show_frames.h"

#include <algorithm>
#include <string>

#include "fakes/fake_audio.h"
#include "player/console/color_table.h"
#include "player/render/frame_buffers.h"
#include "player/render/resolve.h"
#include "player/sound/sound_decoder.h"
#include "player/sound/sound_engine.h"
#include "player/sound/spectrum_analyzer.h"
#include "player/spectrogram.h"
#include "synth/synth_program.h"

std::vector<ConsoleFrame> record_show_frames(double seconds) {
  const std::vector<float> sound = default_sound_samples();

  build_color_table();
  spectrogram_image = SpectrogramImage{};
  persist_buffer = PersistBuffer{};
  scene_buffer = SceneBuffer{};
  last_step = 0;
  FakeAudio audio;
  SpectrumAnalyzer analyzer{kSpectrumGain};

  std::vector<ConsoleFrame> frames;
  const int count = static_cast<int>(seconds * 100);
  frames.reserve(static_cast<size_t>(count));
  for (int f = 0; f < count; ++f) {
    const int ms = 10 * f;
    const float* bands = analyzer.analyse(sound.data(), static_cast<long>(sound.size()),
                                          static_cast<long>(ms) * kSampleRate / 1000);
    std::copy(bands, bands + kSpectrumBands, audio.bands);
    update_spectrogram(static_cast<float>(ms / 1000.0), audio);
    resolve_frame(style_marks);
    frames.push_back(console_frame);
  }
  return frames;
}
