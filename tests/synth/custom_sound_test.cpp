// The parts of a custom sound: pictures read from files, a picture made into
// sound, strokes placed in a band, a drawing mixed into a song, and the
// formats the output name chooses.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <zlib.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "synth/image_input.h"
#include "synth/mix.h"
#include "synth/picture_sound.h"
#include "synth/sound_output.h"
#include "synth/stroke_sweeps.h"

namespace fs = std::filesystem;

namespace {

// How loud frequency hz is in samples [from, to): the magnitude of one DFT bin
// under a Hann window (little leakage from tones further off), as the
// amplitude of a sine.
double loudness_at(const std::vector<float>& s, int rate, double hz, size_t from, size_t to) {
  double re = 0.0, im = 0.0;
  const double n = static_cast<double>(to - from);
  for (size_t i = from; i < to; ++i) {
    const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    const double w = 1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i - from) / n);
    re += w * s[i] * std::cos(a);
    im += w * s[i] * std::sin(a);
  }
  return 2.0 * std::hypot(re, im) / n;
}

double rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

void write_png(const fs::path& path, int width, int height, png_uint_32 format,
               const std::vector<png_byte>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0)
      << image.message;
}

void write_jpeg(const fs::path& path, int width, int height, int components,
                const std::vector<JSAMPLE>& pixels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row = const_cast<JSAMPLE*>(pixels.data()) + y * width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
}

// Grey, colour, transparency, and the two decoders: brightness and opacity of
// the pixels (x, y) = (0, 0) and (1, 0), top row first.
TEST(PictureFiles, ReadsGreyColourAndTransparency) {
  TempDir tmp;
  // 8 x 8 so that JPEG's 8 x 8 blocks hold flat halves: left white, right as given.
  auto halves = [](int channels, std::vector<int> right) {
    std::vector<png_byte> px;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        for (int c = 0; c < channels; ++c)
          px.push_back(static_cast<png_byte>(x < 4 ? 255 : right[static_cast<size_t>(c)]));
    return px;
  };
  write_png(tmp / "grey.png", 8, 8, PNG_FORMAT_GRAY, halves(1, {0}));
  write_png(tmp / "red.png", 8, 8, PNG_FORMAT_RGB, halves(3, {255, 0, 0}));
  write_png(tmp / "clear.png", 8, 8, PNG_FORMAT_RGBA, halves(4, {255, 255, 255, 0}));
  write_png(tmp / "half.png", 8, 8, PNG_FORMAT_GA, halves(2, {128, 128}));
  write_jpeg(tmp / "grey.jpg", 8, 8, 1, halves(1, {0}));
  write_jpeg(tmp / "green.jpg", 8, 8, 3, halves(3, {0, 255, 0}));
  struct Case {
    const char* file;
    float right_brightness, right_opacity;
  } cases[] = {
      {"grey.png", 0.0f, 1.0f},     {"red.png", 0.2126f, 1.0f}, {"clear.png", 1.0f, 0.0f},
      {"half.png", 0.502f, 0.502f}, {"grey.jpg", 0.0f, 1.0f},   {"green.jpg", 0.7152f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture p;
    std::string error;
    ASSERT_TRUE(read_picture((tmp / c.file).string(), p, error)) << error;
    ASSERT_EQ(p.width, 8);
    ASSERT_EQ(p.height, 8);
    EXPECT_NEAR(p.brightness[8 * 3 + 1], 1.0f, 0.02f);
    EXPECT_NEAR(p.opacity[8 * 3 + 1], 1.0f, 0.0f);
    EXPECT_NEAR(p.brightness[8 * 3 + 6], c.right_brightness, 0.02f);
    EXPECT_NEAR(p.opacity[8 * 3 + 6], c.right_opacity, 0.002f);
  }
}

// A damaged, foreign or outsized file is refused with a reason, not read.
TEST(PictureFiles, RefusesWhatIsNotAPicture) {
  TempDir tmp;
  write_png(tmp / "ok.png", 8, 8, PNG_FORMAT_GRAY, std::vector<png_byte>(64, 100));
  write_jpeg(tmp / "ok.jpg", 8, 8, 1, std::vector<JSAMPLE>(64, 100));
  const std::string png = read_file(tmp / "ok.png");
  const std::string jpg = read_file(tmp / "ok.jpg");
  write_file(tmp / "cut.png", png.substr(0, png.size() / 2));
  write_file(tmp / "cut.jpg", jpg.substr(0, 200));
  write_file(tmp / "text.png", "not a picture at all");
  // The header claims 100000 x 100000 pixels (its checksum made right).
  std::string huge = png;
  for (int at : {16, 20}) {
    const unsigned char big[4] = {0x00, 0x01, 0x86, 0xA0};
    std::memcpy(huge.data() + at, big, 4);
  }
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  write_file(tmp / "huge.png", huge);
  fs::create_directory(tmp / "dir.png");
  struct Case {
    const char* file;
    const char* why;
  } cases[] = {
      {"cut.png", ""},
      {"cut.jpg", ""},
      {"text.png", "not a PNG or JPEG picture"},
      {"huge.png", "the picture is 100000 x 100000 pixels"},
      {"dir.png", "not a regular file"},
      {"missing.png", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture p;
    std::string error;
    EXPECT_FALSE(read_picture((tmp / c.file).string(), p, error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_FALSE(error.empty());
  }
}

TEST(PictureSound, BrightnessIsLoudnessOnADecibelScale) {
  struct Case {
    float brightness, opacity;
    double contrast_db;
    float amplitude;
  } cases[] = {
      {1.0f, 1.0f, 50.0, 1.0f},      {0.5f, 1.0f, 50.0, 0.0562f}, {0.5f, 1.0f, 20.0, 0.316f},
      {0.0f, 1.0f, 50.0, 0.0f},      {1.0f, 0.0f, 50.0, 0.0f},    {1.0f, 0.5f, 50.0, 0.5f},
      {0.01f, 1.0f, 50.0, 0.00334f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(pixel_amplitude(c.brightness, c.opacity, c.contrast_db), c.amplitude,
                c.amplitude * 0.01f + 1e-6f)
        << c.brightness << " " << c.opacity;
}

PicturePlacement placed(double seconds, double low_hz, double high_hz) {
  PicturePlacement place;
  place.seconds = seconds;
  place.low_hz = low_hz;
  place.high_hz = high_hz;
  return place;
}

Picture flat(int width, int height, std::vector<float> brightness) {
  Picture p;
  p.width = width;
  p.height = height;
  p.brightness = std::move(brightness);
  p.opacity.assign(p.brightness.size(), 1.0f);
  return p;
}

// Columns are time: white, black, black, white over 4 s sounds in the first
// and last second only.
TEST(PictureSound, ColumnsAreTime) {
  const std::vector<float> s =
      picture_to_sound(flat(4, 1, {1, 0, 0, 1}), placed(4.0, 1000.0, 2000.0));
  ASSERT_EQ(s.size(), 4u * 44100u);
  const double loud = rms(s, 8820, 35280);
  EXPECT_GT(loud, 0.05);
  EXPECT_LT(rms(s, 1.3 * 44100, 2.7 * 44100), loud * 1e-3);
  EXPECT_GT(rms(s, 3.2 * 44100, 3.8 * 44100), loud * 0.5);
}

float peak_of(const std::vector<float>& s) {
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}

// Brightness sets the loudness: a grey band sounds 25 dB (at a contrast of
// 50 dB) below a white one; only a sound that would pass 0.9 of full scale
// is scaled down, to peak there.
TEST(PictureSound, BrightnessIsKeptAndOnlyTooLoudIsScaled) {
  const PicturePlacement narrow = placed(2.0, 1000.0, 1040.0);
  const std::vector<float> white = picture_to_sound(flat(1, 1, {1.0f}), narrow);
  const std::vector<float> grey = picture_to_sound(flat(1, 1, {0.5f}), narrow);
  EXPECT_LT(peak_of(white), 0.9f);
  EXPECT_NEAR(rms(grey, 22050, 66150) / rms(white, 22050, 66150), 0.0562, 0.002);
  const PicturePlacement wide = placed(2.0, 100.0, 20000.0);
  EXPECT_NEAR(peak_of(picture_to_sound(flat(1, 1, {1.0f}), wide)), 0.9f, 1e-4f);
}

// Rows are frequencies, the top row the highest; with --scale log the
// boundary between two rows lies at the geometric mean of the band.
TEST(PictureSound, RowsAreFrequenciesLinearOrLogarithmic) {
  for (bool log_scale : {false, true}) {
    SCOPED_TRACE(log_scale ? "log" : "lin");
    PicturePlacement place = placed(2.0, 1000.0, 3000.0);
    place.log_scale = log_scale;
    const std::vector<float> s = picture_to_sound(flat(1, 2, {1, 0}), place);
    const size_t from = 22050, to = 66150;
    const double top = loudness_at(s, 44100, 2500.0, from, to);
    EXPECT_GT(top, 1e-4);
    EXPECT_LT(loudness_at(s, 44100, 1300.0, from, to), top * 0.01);
    EXPECT_LT(loudness_at(s, 44100, 3500.0, from, to), top * 0.01);
    // 1850 Hz: above the log boundary (1732 Hz), below the linear one (2000 Hz).
    const double between = loudness_at(s, 44100, 1850.0, from, to);
    if (log_scale)
      EXPECT_GT(between, top * 0.3);
    else
      EXPECT_LT(between, top * 0.01);
  }
}

TEST(PictureSound, BlackOrTransparentIsSilence) {
  PicturePlacement place;
  place.seconds = 1.0;
  Picture clear = flat(3, 3, std::vector<float>(9, 1.0f));
  clear.opacity.assign(9, 0.0f);
  for (const Picture& p : {flat(3, 3, std::vector<float>(9, 0.0f)), clear}) {
    const std::vector<float> s = picture_to_sound(p, place);
    ASSERT_EQ(s.size(), 44100u);
    EXPECT_EQ(rms(s, 0, s.size()), 0.0);
  }
}

// A horizontal stroke on the top row sounds at the top of the band, starting
// at its column; a vertical one sweeps; both scale with the column's length.
TEST(StrokeSweeps, PlacedInTheBandAndAtTheSpeedAsked) {
  struct Case {
    StrokePlacement place;
    double top_hz;
  } cases[] = {
      {{0.1, 15000.0, 18000.0, 44100}, 18000.0},
      {{0.05, 1000.0, 3000.0, 8000}, 3000.0},
      {{0.2, 150.0, 1950.0, 44100}, 1950.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top_hz);
    const Stroke line[] = {{0.0f, 2.0f, 9.0f, 2.0f}};  // columns 0 to 9 on row 2
    std::vector<float> s(static_cast<size_t>(12 * c.place.column_seconds * c.place.rate));
    add_stroke_sweeps(line, c.place, s);
    // Starts at column 0 + 1, delayed a tenth of a column per pitch unit (13).
    const double start = (1.0 + 1.3) * c.place.column_seconds * c.place.rate;
    const double end = (10.0 + 1.3) * c.place.column_seconds * c.place.rate;
    EXPECT_EQ(rms(s, 0, static_cast<size_t>(start)), 0.0);
    EXPECT_EQ(rms(s, static_cast<size_t>(end) + 1, s.size()), 0.0);
    const auto mid = static_cast<size_t>((start + end) / 2);
    const size_t span = static_cast<size_t>(c.place.rate / 20);
    const double at_top = loudness_at(s, c.place.rate, c.top_hz, mid - span, mid + span);
    EXPECT_NEAR(at_top, 10000.0 / 32768.0 / 4.0, 0.01);
    EXPECT_LT(loudness_at(s, c.place.rate, c.top_hz * 0.9, mid - span, mid + span), at_top * 0.05);
  }
  std::vector<float> s(44100);
  const Stroke vertical[] = {{1.0f, 2.0f, 1.0f, 10.0f}};
  add_stroke_sweeps(vertical, StrokePlacement{}, s);
  EXPECT_GT(rms(s, 0, s.size()), 0.0) << "a vertical stroke sweeps";
}

// The drawing goes into every channel at a level relative to the song's, and
// lengthens it where it is longer; the song's rate and channels are kept.
TEST(Mix, AddsTheDrawingAtALevelRelativeToTheSong) {
  for (double song_level : {0.2, 0.0}) {
    SCOPED_TRACE(song_level);
    Sound song;
    song.rate = 22050;
    song.channels = 2;
    for (int i = 0; i < 22050; ++i) {
      song.samples.push_back(static_cast<float>(song_level));
      song.samples.push_back(static_cast<float>(-song_level));
    }
    const Sound original = song;
    std::vector<float> drawing(33075);
    for (size_t i = 0; i < drawing.size(); ++i) drawing[i] = static_cast<float>(std::sin(0.3 * i));
    mix_into_song(song, drawing, -20.0);
    ASSERT_EQ(song.channels, 2);
    ASSERT_EQ(song.frames(), 33075);
    std::vector<float> added(song.samples.size());
    for (size_t i = 0; i < added.size(); ++i)
      added[i] = song.samples[i] - (i < original.samples.size() ? original.samples[i] : 0.0f);
    for (size_t i = 0; i < added.size(); i += 2) ASSERT_EQ(added[i], added[i + 1]) << i;
    const double reference = song_level == 0.0 ? 1.0 : song_level;
    EXPECT_NEAR(rms(added, 0, added.size()), reference * 0.1, reference * 0.001);
  }
}

// The name chooses the format; FLAC keeps the 16-bit samples exactly, Ogg the
// rate, channels and length.
TEST(SoundOutput, TheNameChoosesTheFormat) {
  struct Name {
    const char* name;
    SoundFormat format;
  } names[] = {{"a.wav", SoundFormat::kWav},     {"a.FLAC", SoundFormat::kFlac},
               {"a.ogg", SoundFormat::kOgg},     {"a.oga", SoundFormat::kOgg},
               {"-", SoundFormat::kWav},         {"flac", SoundFormat::kWav},
               {"a.flac.raw", SoundFormat::kWav}};
  for (const Name& n : names) EXPECT_EQ(format_for_name(n.name), n.format) << n.name;

  TempDir tmp;
  Sound sound;
  sound.rate = 32000;
  sound.channels = 2;
  for (int i = 0; i < 32000; ++i) {
    sound.samples.push_back(static_cast<float>(std::sin(0.05 * i) * 0.5));
    sound.samples.push_back(i % 7 == 0 ? 1.5f : -0.25f);  // clipped, not wrapped
  }
  for (const char* name : {"x.wav", "x.flac", "x.ogg"}) {
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(write_sound((tmp / name).string(), sound, stdout, error)) << error;
    SF_INFO info{};
    SNDFILE* f = sf_open((tmp / name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 32000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 32000);
    std::vector<short> back(64000);
    sf_readf_short(f, back.data(), 32000);
    sf_close(f);
    if (std::string(name) == "x.ogg") continue;
    for (size_t i = 0; i < back.size(); ++i)
      ASSERT_NEAR(back[i], std::clamp(sound.samples[i], -1.0f, 1.0f) * 32767.0f, 2.0f) << i;
  }
}

}  // namespace
