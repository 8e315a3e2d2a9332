#include "player/view/png_export.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/quote.h"
#include "player/view/column_analysis.h"
#include "player/view/column_painter.h"
#include "player/view/sound_facts.h"
#include "tools/png_writer.h"

namespace {

constexpr double kColumnsPerSecond = 50.0;

std::string quoted(const std::string& name) {
  std::string q = "\"";
  q += quote_for_terminal(name);
  q += '"';
  return q;
}

int fail(std::FILE* err, const std::string& what, const std::string& why) {
  std::fprintf(err, "player: %s: %s\n", what.c_str(), why.c_str());
  return 1;
}

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SoundFile = std::unique_ptr<SNDFILE, SndfileCloser>;

// Mono samples of the sound, a block at a time (channels averaged).
class MonoReader {
 public:
  MonoReader(SNDFILE* file, int channels) : file_(file), channels_(channels) {}
  // Up to max samples into out; 0 at the end.
  size_t read(float* out, size_t max) {
    interleaved_.resize(max * static_cast<size_t>(channels_));
    const sf_count_t frames = sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(max));
    for (sf_count_t f = 0; f < frames; ++f) {
      float sum = 0.0f;
      for (int c = 0; c < channels_; ++c) sum += interleaved_[static_cast<size_t>(f * channels_ + c)];
      const float v = sum / static_cast<float>(channels_);
      out[f] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
    return static_cast<size_t>(std::max<sf_count_t>(frames, 0));
  }

 private:
  SNDFILE* file_;
  int channels_;
  std::vector<float> interleaved_;
};

// The picture's level columns: one per analysis step, each the rows' values
// in [0, 1] from the top, with the time the step ends at.
struct Steps {
  int rows = 0;
  std::vector<float> values;
  std::vector<double> seconds;
  size_t count() const { return seconds.size(); }
};

// Writes the PNG image out of sight beside path and renames it over path, so a
// failure leaves path as it was; a device or pipe at path is written into.
bool write_picture(const std::string& path, const RgbImage& image, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      why = "it is a directory";
      return false;
    }
    if (!write_png(path, image)) {
      why = std::strerror(errno);
      return false;
    }
    return true;
  }
  const size_t slash = path.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                     ".player-png-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  // mkstemp makes it private; a new picture gets the usual mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  if (!write_png(temp, image) || ::rename(temp.c_str(), path.c_str()) != 0) {
    why = std::strerror(errno != 0 ? errno : EIO);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int export_png(const std::string& sound, const ViewOptions& options, std::FILE* err) {
  const std::string what = "cannot read " + quoted(sound);
  SF_INFO info{};
  SoundFile file;
  if (sound == "-") {
    file.reset(sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE));
  } else {
    struct stat st {};
    if (::stat(sound.c_str(), &st) != 0) return fail(err, what, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail(err, what, "it is a directory");
    file.reset(sf_open(sound.c_str(), SFM_READ, &info));
  }
  if (!file) return fail(err, what, sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1) return fail(err, what, "it has no sound");

  SoundFacts facts;
  facts.sample_rate = info.samplerate;
  facts.drawn_band = read_drawn_band(file.get());
  facts.is_piece = sound != "-" && is_piece_file(sound.c_str());
  FrequencyRange range;
  std::string why;
  if (!shown_range(options, facts, range, why)) return fail(err, "cannot show " + quoted(sound), why);

  const bool known_length = info.frames > 0 && info.frames < SF_COUNT_MAX / 2;
  const double seconds = known_length ? static_cast<double>(info.frames) / info.samplerate : 0.0;
  const int rows = options.height > 0 ? options.height : kDefaultPictureRows;
  // The width asked for, or a column per 1/50 s (longer sounds fitted to
  // kMostColumns); steps every 1/50 s, or finer where the width asks for more.
  int width = options.width;
  if (width == 0 && known_length)
    width = std::clamp(static_cast<int>(std::ceil(seconds * kColumnsPerSecond)), 1, kMostColumns);
  double step_seconds = 1.0 / kColumnsPerSecond;
  if (width > 0 && known_length) step_seconds = std::min(step_seconds, seconds / width);
  const double step_samples = std::max(1.0, step_seconds * info.samplerate);

  ColumnAnalysis analysis(fft_size_for_rate(info.samplerate));
  const PaletteName look = options.palette.value_or(PaletteName::kShow);
  ColumnPainter painter(
      FrequencyAxis(range, rows, static_cast<double>(info.samplerate) / analysis.size(),
                    analysis.bins()),
      options.level, Palette(look, ColorDepth::k24Bit));
  std::vector<float> bin_db(static_cast<size_t>(analysis.bins()));
  Steps steps;
  steps.rows = rows;

  // The window slides over the sound: the last size() samples before each
  // step's end, zeros before the start.
  const size_t n = static_cast<size_t>(analysis.size());
  std::vector<float> ring(n, 0.0f), window(n), block(4096);
  size_t oldest = 0;  // where the ring's oldest sample is, and the next goes
  MonoReader reader(file.get(), info.channels);
  int64_t read_total = 0;
  double next_end = step_samples;
  for (;;) {
    const size_t got = reader.read(block.data(), block.size());
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      ring[oldest] = block[i];
      oldest = oldest + 1 == n ? 0 : oldest + 1;
      ++read_total;
      if (static_cast<double>(read_total) < next_end) continue;
      std::copy(ring.begin() + static_cast<std::ptrdiff_t>(oldest), ring.end(), window.begin());
      std::copy(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(oldest),
                window.begin() + static_cast<std::ptrdiff_t>(n - oldest));
      analysis.analyse(window.data(), bin_db.data());
      steps.seconds.push_back(static_cast<double>(read_total) / info.samplerate);
      const size_t at = steps.values.size();
      steps.values.resize(at + static_cast<size_t>(rows));
      painter.values_from_db(bin_db.data(), step_samples / info.samplerate, steps.values.data() + at);
      next_end += step_samples;
    }
  }
  if (steps.count() == 0) return fail(err, what, "it is shorter than a column (1/50 s)");
  if (width == 0) width = static_cast<int>(std::min<size_t>(steps.count(), kMostColumns));

  // Each column shows the loudest of the steps that fall in it, in the
  // colour of the last of them.
  const Palette& palette = painter.palette();
  RgbImage image(width, rows);
  std::vector<float> column(static_cast<size_t>(rows));
  std::vector<uint32_t> colors(static_cast<size_t>(rows));
  const size_t count = steps.count();
  for (int x = 0; x < width; ++x) {
    const size_t first = count * static_cast<size_t>(x) / static_cast<size_t>(width);
    const size_t end = std::max(first + 1, count * static_cast<size_t>(x + 1) / static_cast<size_t>(width));
    std::fill(column.begin(), column.end(), 0.0f);
    for (size_t s = first; s < end && s < count; ++s)
      for (int r = 0; r < rows; ++r)
        column[r] = std::max(column[r], steps.values[s * static_cast<size_t>(rows) + static_cast<size_t>(r)]);
    painter.colors(column.data(), steps.seconds[std::min(end, count) - 1], colors.data());
    for (int r = 0; r < rows; ++r) {
      const Rgb c = palette.rgb(colors[r]);
      image.set(x, r, (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b);
    }
  }
  if (!write_picture(options.png, image, why))
    return fail(err, "cannot write " + quoted(options.png), why);
  return 0;
}
