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
#include <optional>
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

// The picture's columns as levels in [0, 1], rows from the top: each the
// loudest of the steps that fall in it, in the colour of the last of them.
class Canvas {
 public:
  Canvas(int width, int rows)
      : width_(width), rows_(rows), values_(static_cast<size_t>(width) * rows, 0.0f),
        seconds_(static_cast<size_t>(width), -1.0) {}

  void add(int x, const float* values, double seconds) {
    float* column = &values_[static_cast<size_t>(x) * rows_];
    for (int r = 0; r < rows_; ++r) column[r] = std::max(column[r], values[r]);
    seconds_[static_cast<size_t>(x)] = seconds;
  }

  RgbImage paint(const ColumnPainter& painter) const {
    RgbImage image(width_, rows_);
    std::vector<uint32_t> colors(static_cast<size_t>(rows_));
    int shown = 0;  // a column no step fell in repeats the one before
    for (int x = 0; x < width_; ++x) {
      if (seconds_[static_cast<size_t>(x)] >= 0.0) shown = x;
      painter.colors(&values_[static_cast<size_t>(shown) * rows_], seconds_[static_cast<size_t>(shown)],
                     colors.data());
      for (int r = 0; r < rows_; ++r) {
        const Rgb c = painter.palette().rgb(colors[static_cast<size_t>(r)]);
        image.set(x, r, (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b);
      }
    }
    return image;
  }

 private:
  int width_, rows_;
  std::vector<float> values_;
  std::vector<double> seconds_;
};

// The column a step falls in, of steps steps over width columns.
int column_of(int64_t step, int64_t steps, int width) {
  return static_cast<int>(std::min<int64_t>(width - 1, step * width / std::max<int64_t>(steps, 1)));
}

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
  facts.is_demo = sound != "-" && is_demo_file(sound.c_str());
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
  ColumnPainter painter(
      FrequencyAxis(range, rows, static_cast<double>(info.samplerate) / analysis.size(),
                    analysis.bins()),
      options.level, Palette(options.palette.value_or(PaletteName::kShow), ColorDepth::k24Bit));
  // With the length known, each step goes straight into its column; else
  // the steps are kept until the end says how many there are.
  const int64_t known_steps =
      width > 0 ? static_cast<int64_t>(static_cast<double>(info.frames) / step_samples) : 0;
  std::optional<Canvas> canvas;
  if (width > 0) canvas.emplace(width, rows);
  std::vector<float> kept, values(static_cast<size_t>(rows)), bin_db(static_cast<size_t>(analysis.bins()));
  std::vector<double> kept_seconds;

  // The window slides over the sound: the last size() samples before each
  // step's end, zeros before the start.
  const size_t n = static_cast<size_t>(analysis.size());
  std::vector<float> ring(n, 0.0f), window(n), block(4096);
  size_t oldest = 0;  // where the ring's oldest sample is, and the next goes
  MonoReader reader(file.get(), info.channels);
  int64_t read_total = 0, step = 0;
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
      painter.values_from_db(bin_db.data(), step_samples / info.samplerate, values.data());
      const double at = static_cast<double>(read_total) / info.samplerate;
      if (canvas) {
        canvas->add(column_of(step, known_steps, width), values.data(), at);
      } else {
        kept.insert(kept.end(), values.begin(), values.end());
        kept_seconds.push_back(at);
      }
      ++step;
      next_end += step_samples;
    }
  }
  if (step == 0) return fail(err, what, "it is shorter than a column (1/50 s)");
  if (!canvas) {
    width = static_cast<int>(std::min<int64_t>(step, kMostColumns));
    canvas.emplace(width, rows);
    for (int64_t s = 0; s < step; ++s)
      canvas->add(column_of(s, step, width), &kept[static_cast<size_t>(s) * rows],
                  kept_seconds[static_cast<size_t>(s)]);
  }
  const RgbImage image = canvas->paint(painter);
  if (!write_picture(options.png, image, why))
    return fail(err, "cannot write " + quoted(options.png), why);
  return 0;
}
