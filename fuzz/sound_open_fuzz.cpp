// Fuzzes the player's whole open path from bytes in memory: decoding, mixing
// down, resampling, and a few spectra across the decoded sound, which must
// stay finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/sound/sound_decoder.h"
#include "player/sound/spectrum_analyzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodedSound sound;
  std::string error;
  if (!decode_sound_memory(data, size, sound, error)) return 0;
  if (sound.samples.size() > static_cast<size_t>(kSampleCount))
    std::abort();  // more than the show plays
  static SpectrumAnalyzer analyzer(kSpectrumGain);
  const long count = static_cast<long>(sound.samples.size());
  for (long at : {0L, 512L, count / 2, count, count + 1024}) {
    const float* bands = analyzer.analyse(sound.samples.data(), count, at);
    for (int k = 0; k < kSpectrumBands; ++k) {
      if (!std::isfinite(bands[k])) std::abort();
    }
  }
  return 0;
}
