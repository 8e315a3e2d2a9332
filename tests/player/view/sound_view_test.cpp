// What a sound file tells the viewer (the band chunk, the demo), and the
// whole sound written to a PNG from the player's command line.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "common/band_chunk.h"
#include "player/run_player.h"
#include "player/view/sound_facts.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "synth/synth_program.h"

namespace fs = std::filesystem;

namespace {

// Each band is turned into its fixed-size body and read back, and every field must come through
// unchanged, including log_rows set to true and a column_seconds of zero.
TEST(BandChunk, KeepsTheBandAndRefusesWhatIsNoBand) {
  for (const DrawnBand& band : {DrawnBand{150.0f, 1950.0f, false, 0.1f},
                                DrawnBand{1000.0f, 21000.0f, true, 0.0f}}) {
    const auto body = band_chunk_body(band);
    const std::optional<DrawnBand> back = read_band_chunk(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->low_hz, band.low_hz);
    EXPECT_EQ(back->high_hz, band.high_hz);
    EXPECT_EQ(back->log_rows, band.log_rows);
    EXPECT_EQ(back->column_seconds, band.column_seconds);
  }
  const auto good = band_chunk_body({150.0f, 1950.0f, false, 0.1f});
  // Copies the valid body and alters one byte, so each bad case below differs from an accepted
  // chunk at a single place.
  auto changed = [&](size_t at, uint8_t byte) {
    auto b = good;
    b[at] = byte;
    return b;
  };
  // Every entry must be refused. The last one is built by band_chunk_body itself, so refusing a
  // pitch scale from 0 Hz has to happen when the chunk is read.
  const std::vector<std::array<uint8_t, kBandChunkSize>> bad = {
      changed(0, 2),     // another version
      changed(2, 2),     // rows of an unknown kind
      changed(7, 0x7F),  // low is NaN
      changed(11, 0x00), // high below low
      changed(15, 0xBF), // negative seconds
      band_chunk_body({0.0f, 1000.0f, true, 0.0f}),  // a pitch scale from 0 Hz
  };
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(read_band_chunk(bad[i])) << i;
  // A body cut to 16 bytes, shorter than kBandChunkSize, must be refused rather than read past its
  // end.
  EXPECT_FALSE(read_band_chunk(std::span<const uint8_t>(good.data(), 16)));
}

// Appended to a WAV, the chunk is skipped by a reader that does not know it
// (the samples read the same) and found by the viewer.
TEST(BandChunk, AppendedToAWavIsFoundAndChangesNoSample) {
  TempDir tmp;
  const std::vector<int16_t> samples = {0, 1000, -1000, 32767, -32768, 7};
  std::string wav = make_wav({}, pcm16(samples));
  std::vector<uint8_t> bytes(wav.begin(), wav.end());
  append_band_chunk(bytes, {300.0f, 3000.0f, false, 0.05f});
  // The file grows by 28 bytes. The RIFF size field at bytes 4 to 6, little-endian, must equal the
  // whole length less the 8 bytes of tag and size field, or a reader would stop before the new
  // chunk. The fourth size byte is left out, which holds for a file this small.
  EXPECT_EQ(bytes.size(), wav.size() + 28);
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16, static_cast<int>(bytes.size() - 8));
  write_file(tmp / "marked.wav", std::string(bytes.begin(), bytes.end()));

  SF_INFO info{};
  SNDFILE* f = sf_open((tmp / "marked.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // libsndfile must count exactly the six frames, so the appended chunk is not taken for samples.
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(samples.size()));
  // The four spare slots let an over-long read show in the returned count instead of being cut off
  // by the buffer.
  std::vector<short> read(samples.size() + 4);
  EXPECT_EQ(sf_read_short(f, read.data(), static_cast<sf_count_t>(read.size())),
            static_cast<sf_count_t>(samples.size()));
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(read[i], samples[i]);
  // read_drawn_band takes the open SNDFILE handle, so it must run before sf_close.
  const std::optional<DrawnBand> band = read_drawn_band(f);
  sf_close(f);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->low_hz, 300.0f);
  EXPECT_EQ(band->high_hz, 3000.0f);
}

// The cases show the rules. A drawn band is widened at both ends: 150 to 1950 Hz linear becomes 0
// to 2100 Hz, and the demo's 15000 to 18000 Hz becomes 14750 to 18250 Hz. On a log scale both ends
// move by the same factor: 1000 / 889.1 and 4606.7 / 4096 are both about 1.125. The top is capped
// at half the sample rate, giving 16000 Hz at 32000 Hz. Without a band, music gets 30 Hz to 16 kHz
// on a log scale, or half the rate if that is lower. At 100 Hz this falls back to 0 to 50 Hz
// linear.
TEST(SoundFacts, DefaultRangeForTheBandDrawnThePieceOrMusic) {
  const struct {
    SoundFacts facts;
    FrequencyRange range;
  } cases[] = {
      {{44100, DrawnBand{150.0f, 1950.0f, false, 0.1f}, false}, {0.0, 2100.0, FrequencyScale::kLinear}},
      {{44100, DrawnBand{1000.0f, 4096.0f, true, 0.0f}, false}, {889.1, 4606.7, FrequencyScale::kLog}},
      {{44100, DrawnBand{15000.0f, 18000.0f, false, 0.1f}, true}, {14750.0, 18250.0, FrequencyScale::kLinear}},
      {{32000, DrawnBand{12000.0f, 15900.0f, false, 0.1f}, false}, {11675.0, 16000.0, FrequencyScale::kLinear}},
      {{44100, std::nullopt, true}, demo_range()},
      {{44100, std::nullopt, false}, {30.0, 16000.0, FrequencyScale::kLog}},
      {{22050, std::nullopt, false}, {30.0, 11025.0, FrequencyScale::kLog}},
      {{100, std::nullopt, false}, {0.0, 50.0, FrequencyScale::kLinear}},
  };
  for (const auto& c : cases) {
    const FrequencyRange r = default_range(c.facts);
    // A tolerance of 0.1 Hz allows for the rounded expected values.
    EXPECT_NEAR(r.low_hz, c.range.low_hz, 0.1) << c.facts.sample_rate;
    EXPECT_NEAR(r.high_hz, c.range.high_hz, 0.1) << c.facts.sample_rate;
    EXPECT_EQ(r.scale, c.range.scale) << c.facts.sample_rate;
  }
  EXPECT_NEAR(demo_range().low_hz, 21.5, 0.1);   // the show's band 1 from its lower edge
  EXPECT_NEAR(demo_range().high_hz, 2174.8, 0.1);  // to band 50's upper edge
}

// Builds an argv the way main receives it: "synth" first, pointers into args, and a null at the
// end. args must outlive argv. Both output streams go to /dev/null so the test prints nothing.
int run_synth_main(std::vector<std::string> args) {
  args.insert(args.begin(), "synth");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::FILE* none = std::fopen("/dev/null", "w");
  const int status = synth_main(static_cast<int>(args.size()), argv.data(), none, none);
  std::fclose(none);
  return status;
}

// The demo's own file is recognised byte for byte; a text synth wrote
// carries its band instead.
TEST(SoundFacts, ThePieceIsKnownByItsBytesAndATextByItsChunk) {
  TempDir tmp;
  const fs::path demo = tmp / "demo.wav";
  ASSERT_EQ(run_synth_main({"-q", "-o", demo.string()}), 0);
  EXPECT_TRUE(is_demo_file(demo.c_str()));
  std::string bytes = read_file(demo);
  // Flipping one bit deep inside the file must make it unknown, so recognition rests on the
  // content and not only on the size or header.
  bytes[30000] ^= 1;
  write_file(tmp / "changed.wav", bytes);
  EXPECT_FALSE(is_demo_file((tmp / "changed.wav").c_str()));
  write_file(tmp / "short.wav", bytes.substr(0, bytes.size() - 2));
  EXPECT_FALSE(is_demo_file((tmp / "short.wav").c_str()));
  // A directory path gives false rather than a failure.
  EXPECT_FALSE(is_demo_file(tmp.path().c_str()));

  const fs::path text = tmp / "text.wav";
  // The synth's --range must come back from the chunk as the same band, with linear rows and 0.1 s
  // columns.
  ASSERT_EQ(run_synth_main({"-q", "-o", text.string(), "--range", "400:2200", "Hi"}), 0);
  SF_INFO info{};
  SNDFILE* f = sf_open(text.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  const std::optional<DrawnBand> band = read_drawn_band(f);
  sf_close(f);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->low_hz, 400.0f);
  EXPECT_EQ(band->high_hz, 2200.0f);
  EXPECT_FALSE(band->log_rows);
  EXPECT_FLOAT_EQ(band->column_seconds, 0.1f);
}

// status is what read_player_command_line returned, and err holds everything it wrote to its error
// stream.
struct CommandResult {
  int status;
  std::string err;
};

// Runs the player's command-line handling with argv built as in run_synth_main. Standard output is
// thrown away and the error stream is captured in memory. sound starts as kDemoSound and may be
// changed by the call.
CommandResult player_command(std::vector<std::string> args) {
  args.insert(args.begin(), "player");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* err_text = nullptr;
  size_t err_size = 0;
  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* err = open_memstream(&err_text, &err_size);
  ShowSound sound = kDemoSound;
  const int status = read_player_command_line(static_cast<int>(args.size()), argv.data(), sound, out, err);
  std::fclose(out);
  std::fclose(err);
  // err_text is read only after fclose, when open_memstream has stored the final text. The string
  // copies it, so the buffer can then be freed.
  CommandResult r{status, err_text};
  std::free(err_text);
  return r;
}

// Pixels are stored row by row, 3 bytes each in R, G, B order. red reads the first byte of pixel
// (x, y).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int red(int x, int y) const { return rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Uses libpng's simplified reader. On any failure width and height stay 0, so the size assertions
// fail instead of reading a missing picture.
Picture read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  // The format is set before sizing, so PNG_IMAGE_SIZE counts 3 bytes a pixel and grey or alpha
  // files are converted to RGB.
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

// Tones an octave apart, 110 Hz to 7 kHz, 0.4 s each, as a 16-bit WAV.
void write_tones(const fs::path& path) {
  std::vector<int16_t> samples;
  int k = 0;
  // The tones are 110, 220, 440, 880, 1760, 3520 and 7040 Hz, seven in all. Each has 17640
  // samples, 0.4 s at 44100 Hz, at an amplitude of 12000.
  for (double hz = 110.0; hz < 7100.0; hz *= 2.0, ++k)
    for (int n = 0; n < 17640; ++n)
      samples.push_back(static_cast<int16_t>(
          std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * hz * n / 44100.0))));
  write_file(path, make_wav({}, pcm16(samples)));
}

// The PNG drawn from the command line shows each tone, in its own 0.4 s (20
// columns), on the row its scale puts it.
TEST(PngExport, TonesLandOnTheirRowsInEveryScale) {
  TempDir tmp;
  const fs::path tones = tmp / "tones.wav";
  write_tones(tones);
  const struct {
    const char* scale;
    FrequencyRange range;
  } scales[] = {{"lin", {0.0, 8000.0, FrequencyScale::kLinear}},
                {"log", {30.0, 16000.0, FrequencyScale::kLog}},
                {"mel", {30.0, 16000.0, FrequencyScale::kMel}}};
  for (const auto& s : scales) {
    const fs::path png = tmp / (std::string(s.scale) + ".png");
    const std::string range = std::to_string(static_cast<int>(s.range.low_hz)) + ":" +
                              std::to_string(static_cast<int>(s.range.high_hz));
    const CommandResult r = player_command({"--png", png.string(), "--scale", s.scale, "--range",
                                            range, "--size", "140x60", "--palette", "grey",
                                            tones.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Picture p = read_png(png);
    ASSERT_EQ(p.width, 140);
    ASSERT_EQ(p.height, 60);
    // The test's own model of where the player puts each frequency: 60 rows over 513 bins of 44100
    // / 1024 Hz.
    const FrequencyAxis axis(s.range, 60, 44100.0 / 1024, 513);
    int k = 0;
    for (double hz = 110.0; hz < 7100.0; hz *= 2.0, ++k) {
      // Columns last 1/50 s, so tone k fills columns 20k to 20k+19. The 140 pixels hold exactly
      // the seven tones, and column 20k+10 sits mid-tone, away from the changes between tones.
      const int x = 20 * k + 10;
      int brightest = 0;
      // Row 0 is the first candidate, so the scan starts at row 1.
      for (int y = 1; y < p.height; ++y)
        if (p.red(x, y) > p.red(x, brightest)) brightest = y;
      EXPECT_EQ(brightest, axis.row_of(hz)) << s.scale << " " << hz << " Hz";
      // With the grey palette the channels are equal, so red above 240 means near full colour on
      // the tone's row.
      EXPECT_GT(p.red(x, brightest), 240) << s.scale << " " << hz << " Hz";
    }
  }
}

// Without options the picture is a column per 1/50 s by 256 rows, and a
// text synth wrote fills it: its band is shown, not the 30 Hz to 16 kHz of
// music, where it would take a third of the rows.
TEST(PngExport, ATextSynthWroteFillsThePictureByDefault) {
  TempDir tmp;
  const fs::path text = tmp / "text.wav";
  ASSERT_EQ(run_synth_main({"-q", "-o", text.string(), "HH"}), 0);
  const fs::path png = tmp / "text.png";
  const CommandResult r = player_command({"--png", png.string(), text.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture p = read_png(png);
  // At 50 columns a second, 2.4 s gives 120 columns.
  EXPECT_EQ(p.width, 120);  // "HH" sounds 2.4 s
  EXPECT_EQ(p.height, 256);
  int lit_rows = 0;
  // A row counts as lit if any channel of any pixel in it is non-zero. More than 70 % of 256 rows
  // must be lit, far more than the third the music range would give.
  for (int y = 0; y < p.height; ++y) {
    bool lit = false;
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c) lit = lit || p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c] > 0;
    lit_rows += lit;
  }
  EXPECT_GT(lit_rows, p.height * 7 / 10);
}

// What cannot be read or written fails with one line naming the file
// (escaped) and why, status 1; a bad command line with status 2.
TEST(PngExport, FailuresSayWhichFileAndWhy) {
  TempDir tmp;
  write_tones(tmp / "tones.wav");
  write_file(tmp / "notes.txt", "not a sound at all\n");
  const std::string out = (tmp / "out.png").string();
  const std::string tones = (tmp / "tones.wav").string();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--png", out, (tmp / "gone\x1b.wav").string()},
       1,
       "player: cannot read \"" + (tmp / "gone\\e.wav").string() + "\": No such file or directory\n"},
      {{"--png", out, tmp.path().string()},
       1,
       "player: cannot read \"" + tmp.path().string() + "\": it is a directory\n"},
      {{"--png", out, (tmp / "notes.txt").string()}, 1, "player: cannot read \"" + (tmp / "notes.txt").string() + "\": "},
      {{"--png", (tmp / "no" / "out.png").string(), tones},
       1,
       "player: cannot write \"" + (tmp / "no" / "out.png").string() + "\": No such file or directory\n"},
      {{"--png", tmp.path().string(), tones}, 1, "player: cannot write \"" + tmp.path().string() + "\": it is a directory\n"},
      {{"--png", out}, 2, "player: --png needs the sound FILE to draw\nTry 'player --help'.\n"},
      // The piece's show takes none of the viewer's options.
      {{"--scale", "log"}, 2, "player: --scale is for a sound FILE\nTry 'player --help'.\n"},
      {{"--no-status"}, 2, "player: --no-status is for a sound FILE\nTry 'player --help'.\n"},
      {{"--size", "10x10", tones}, 2, "player: --size is for a picture (--png)\nTry 'player --help'.\n"},
      {{"--speed", "0", tones},
       2,
       "player: --speed wants columns per second, 1 to 1000, not \"0\"\nTry 'player --help'.\n"},
      {{"--png", out, "--size", "0x10", tones},
       2,
       "player: --size wants WIDTHxHEIGHT in pixels, each 1 to 20000, at most 25 million in all, "
       "not \"0x10\"\nTry 'player --help'.\n"},
      // 20000 x 20000 held 5 GB for a minute and a half.
      {{"--png", out, "--size", "20000x20000", tones},
       2,
       "player: --size wants WIDTHxHEIGHT in pixels, each 1 to 20000, at most 25 million in all, "
       "not \"20000x20000\"\nTry 'player --help'.\n"},
      // A band above all the sound holds was a black picture.
      {{"--png", out, "--range", "30000:40000", tones},
       1,
       "player: cannot show \"" + tones + "\": --range starts at 30000 Hz, above all the sound "
       "holds (up to 22050 Hz, half its sample rate)\n"},
      {{"--png", out, "--floor", "-20", "--ceiling", "-30", tones},
       2,
       "player: --floor (-20 dB) must lie below --ceiling (-30 dB)\nTry 'player --help'.\n"},
      {{"--png", out, "--scale", "log", "--range", "0:100", tones},
       2,
       "player: --scale log needs a --range whose LOW is above 0 Hz\nTry 'player --help'.\n"},
      {{"--png", out, "--palette"}, 2, "player: option --palette needs a value\nTry 'player --help'.\n"},
      {{"--png", "-", tones},
       2,
       "player: --png writes a file, not standard output (\"./-\" names a file called -)\nTry 'player --help'.\n"},
  };
  // The error must start with the expected text. For notes.txt only the prefix is checked, since
  // the reason comes from the sound reader. The first newline must end the message line: for
  // status 1 it is the last character, and for status 2 it comes just before the 21-character "Try
  // 'player --help'.\n".
  for (const auto& c : cases) {
    const CommandResult r = player_command(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1 - (c.status == 2 ? 21 : 0)) << r.err;
  }
  // After every failure no out.png exists, and no file whose name holds ".player-png" is left in
  // the directory.
  EXPECT_FALSE(fs::exists(out));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tmp.path(), ec))
    EXPECT_EQ(entry.path().filename().string().find(".player-png"), std::string::npos);
}

}  // namespace
