/*
 * Reads a song through libsndfile into interleaved floats and mixes a mono drawing into every
 * channel, at a level set relative to the song's RMS. read_song opens the path itself (or
 * duplicates standard input for "-") and hands the descriptor to libsndfile. mix_into_song uses
 * rms_level for both the song and the drawing to find its gain.
 */
#include "synth/mix.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

bool read_song(const std::string& path, int64_t most_samples, Sound& song, std::string& error) {
  // Duplicating standard input means libsndfile's close never closes descriptor 0.
  const int fd = path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  SF_INFO info{};
  SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd, also on failure
  if (sf == nullptr) {
    error = sf_strerror(nullptr);
    return false;
  }
  bool ok = info.frames > 0 && info.channels > 0 && info.samplerate > 0;
  if (!ok) error = "the sound is empty";
  // The limit is divided, not multiplied, to avoid overflow: 115,200,000 samples with 2 channels
  // allow 57,600,000 frames.
  if (ok && info.frames > most_samples / info.channels) {
    error = "the sound is too long: at most " + std::to_string(most_samples) +
            " samples (all channels) are read";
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
    // Shrinks to the frames actually read, or to none on failure.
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

void mix_into_song(Sound& song, const std::vector<float>& drawing, double level_db) {
  double reference = rms_level(song.samples);
  // A silent song uses full scale as its reference.
  if (reference == 0.0) reference = 1.0;
  const double level = rms_level(drawing);
  // A silent drawing leaves the song untouched, which also avoids dividing by zero.
  if (level == 0.0) return;
  // Example: a song RMS of 0.1 at -20 dB gives a target of 0.01; a drawing RMS of 0.05 then needs
  // a gain of 0.2.
  const auto gain = static_cast<float>(reference * std::pow(10.0, level_db / 20.0) / level);
  const auto channels = static_cast<size_t>(song.channels);
  if (song.samples.size() < drawing.size() * channels)
    song.samples.resize(drawing.size() * channels, 0.0f);
  for (size_t i = 0; i < drawing.size(); ++i)
    for (size_t c = 0; c < channels; ++c) song.samples[i * channels + c] += gain * drawing[i];
}
