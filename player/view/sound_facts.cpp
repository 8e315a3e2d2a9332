/*
 * Gathers what a sound file says about how to show it and picks the frequencies shown when the
 * user names none. read_sound_facts opens a regular file with libsndfile for its rate, length and
 * band chunk, then closes it and hashes the same path with is_demo_file. default_range turns those
 * facts into a range: the drawn band widened by a margin, else the demo's band, else a musical
 * range capped at half the sample rate.
 */
#include "player/view/sound_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/wav_format.h"

namespace {

// FNV-1a over the demo's 5,292,044 bytes.
constexpr uint64_t kDemoHash = 0x837f479dc17486beULL;
// One bin of a 1024-point analysis at 44100 Hz, about 43.07 Hz; demo_range counts in these bins.
constexpr double kPieceBinHz = 44100.0 / 1024.0;
constexpr double kMusicLowHz = 30.0;
constexpr double kMusicHighHz = 16000.0;

}  // namespace

std::optional<DrawnBand> read_drawn_band(SNDFILE* file) {
  SF_CHUNK_INFO info{};
  std::memcpy(info.id, kBandChunkId, 4);
  info.id_size = 4;
  SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &info);
  // The size is checked before any data is read, so a chunk of another length is never copied into
  // body.
  if (it == nullptr || sf_get_chunk_size(it, &info) != SF_ERR_NO_ERROR ||
      info.datalen != kBandChunkSize)
    return std::nullopt;
  std::vector<uint8_t> body(info.datalen);
  info.data = body.data();
  if (sf_get_chunk_data(it, &info) != SF_ERR_NO_ERROR) return std::nullopt;
  return read_band_chunk(body);
}

bool read_sound_facts(const char* path, SoundFacts& facts, double& seconds) {
  struct stat st {};
  // Anything but a regular file is refused before libsndfile opens it.
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) return false;
  facts.sample_rate = info.samplerate;
  facts.drawn_band = read_drawn_band(file);
  // Closed before is_demo_file, which opens the path again on its own.
  sf_close(file);
  facts.is_demo = is_demo_file(path);
  // A frame count of half SF_COUNT_MAX or more counts as unknown, like zero frames or a zero rate,
  // and gives 0 seconds.
  seconds = info.samplerate > 0 && info.frames > 0 && info.frames < SF_COUNT_MAX / 2
                ? static_cast<double>(info.frames) / info.samplerate
                : 0.0;
  return true;
}

bool is_demo_file(const char* path) {
  // O_NONBLOCK keeps open from waiting when the path is a FIFO; the S_ISREG test below then
  // refuses it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  uint64_t hash = 0xcbf29ce484222325ULL;
  // Only a regular file of exactly the demo's size is hashed; any other file is refused without
  // being read.
  bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kWavFileSize;
  std::vector<uint8_t> block(64 * 1024);
  off_t done = 0;
  while (whole && done < st.st_size) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n <= 0) {
      whole = false;
      break;
    }
    for (ssize_t i = 0; i < n; ++i) hash = (hash ^ block[static_cast<size_t>(i)]) * 0x100000001b3ULL;
    done += n;
  }
  ::close(fd);
  // done must equal the size, so a file that grew or shrank while being read is refused.
  return whole && done == kWavFileSize && hash == kDemoHash;
}

FrequencyRange demo_range() {
  // Band edges lie half a bin beyond bins 1 and 50, so those bins are centred: about 21.5 Hz to
  // 2175 Hz.
  return {0.5 * kPieceBinHz, 50.5 * kPieceBinHz, FrequencyScale::kLinear};
}

FrequencyRange default_range(const SoundFacts& facts) {
  const double nyquist = facts.sample_rate / 2.0;
  if (facts.drawn_band) {
    const DrawnBand& band = *facts.drawn_band;
    FrequencyRange r{band.low_hz, band.high_hz,
                     band.log_rows ? FrequencyScale::kLog : FrequencyScale::kLinear};
    if (band.log_rows) {
      // A twelfth of the band's ratio on either side: 100 to 1600 Hz is a ratio of 16, a step of
      // about 1.26, so 79.4 to 2016 Hz.
      const double step = std::pow(r.high_hz / r.low_hz, 1.0 / 12.0);
      r.low_hz /= step;
      r.high_hz *= step;
    } else {
      // 100 to 1300 Hz gives a margin of 100 Hz and a range of 100 to 1400 Hz; a low edge below 0
      // is clamped to 0.
      const double margin = (r.high_hz - r.low_hz) / 12.0;
      r.low_hz = std::max(0.0, r.low_hz - margin);
      r.high_hz += margin;
    }
    // The high edge is capped at Nyquist only while Nyquist is above the low edge, so the cap
    // never puts high below low.
    if (nyquist > r.low_hz) r.high_hz = std::min(r.high_hz, nyquist);
    return r;
  }
  if (facts.is_demo) return demo_range();
  // Too low a rate for 30 Hz on a log scale: a linear 0 to Nyquist, e.g. 0 to 50 Hz at 100 Hz; a
  // rate of 0 gives 0 to 1 Hz.
  if (nyquist <= 2.0 * kMusicLowHz) return {0.0, std::max(nyquist, 1.0), FrequencyScale::kLinear};
  return {kMusicLowHz, std::min(kMusicHighHz, nyquist), FrequencyScale::kLog};
}
