#include "synth/mix.h"

#include <sndfile.h>

#include <cmath>

bool read_song(const std::string& path, double most_seconds, Sound& song, std::string& error) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) {
    error = sf_strerror(nullptr);
    return false;
  }
  bool ok = info.frames > 0 && info.channels > 0 && info.samplerate > 0;
  if (!ok) error = "the sound is empty";
  if (ok && static_cast<double>(info.frames) > most_seconds * info.samplerate) {
    error = "the sound is longer than " + std::to_string(static_cast<int>(most_seconds)) + " s";
    ok = false;
  }
  if (ok) {
    song.rate = info.samplerate;
    song.channels = info.channels;
    song.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(sf, song.samples.data(), info.frames);
    if (got <= 0) {
      error = sf_strerror(sf);
      ok = false;
    }
    song.samples.resize(static_cast<size_t>(got > 0 ? got : 0) *
                        static_cast<size_t>(info.channels));
  }
  sf_close(sf);
  return ok;
}

double rms_level(const std::vector<float>& samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (float v : samples) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

void mix_mark(Sound& song, const std::vector<float>& mark, double level_db) {
  double reference = rms_level(song.samples);
  if (reference == 0.0) reference = 1.0;
  const double own = rms_level(mark);
  if (own == 0.0) return;
  const auto gain = static_cast<float>(reference * std::pow(10.0, level_db / 20.0) / own);
  const auto channels = static_cast<size_t>(song.channels);
  if (song.samples.size() < mark.size() * channels)
    song.samples.resize(mark.size() * channels, 0.0f);
  for (size_t i = 0; i < mark.size(); ++i)
    for (size_t c = 0; c < channels; ++c) song.samples[i * channels + c] += gain * mark[i];
}
