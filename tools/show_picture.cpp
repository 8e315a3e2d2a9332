// Runs the player's real pipeline headless over the whole show: the frame
// loop, decoding and spectrum of plumatide.WAV, a scripted clock, no sound
// device and no terminal. Writes the columns as they enter at column 79,
// coloured as a console shows them, as one long picture cut into strips, and
// reports how many visible cells per frame fall outside [0, 1].
//
// Usage: show_picture [picture.png] [frames per second, default 100]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/wav_format.h"
#include "player/clock.h"
#include "player/console/cell_shader.h"
#include "player/console/console_device.h"
#include "player/render/frame_buffers.h"
#include "player/run_player.h"
#include "player/sound/audio_engine.h"
#include "player/sound/sound_decoder.h"
#include "player/sound/spectrum_analyzer.h"
#include "player/spectrogram.h"
#include "tools/png_writer.h"

namespace {

// The classic console's 16 colours (bit 0 blue, 1 green, 2 red, 3 bright).
constexpr uint32_t kConsoleRgb[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                      0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                      0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// How much of a cell a glyph inks, roughly: style 0 draws only these.
double ink(uint8_t glyph) {
  switch (glyph) {
    case 0x20:
    case 0x00:
      return 0.0;
    case 0xF9:
      return 0.10;  // diaeresis
    case 0xFA:
      return 0.08;  // middle dot
    case 0xFB:
      return 0.18;  // superscript one
    default:
      return 0.3;
  }
}

uint32_t mix(uint32_t bg, uint32_t fg, double a) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double c = ((bg >> shift) & 0xFF) * (1 - a) + ((fg >> shift) & 0xFF) * a;
    out |= static_cast<uint32_t>(c + 0.5) << shift;
  }
  return out;
}

struct Show {
  DecodedSound sound;
  SpectrumAnalyzer analyzer{kSpectrumGain};
  uint32_t now = 0;
  uint32_t step_ms = 10;
  uint32_t play_start = 0;
  bool playing = false;
  float seen_step = 0;
  std::vector<std::vector<uint32_t>> columns;  // each entering column, top to bottom
  std::vector<float> lit;  // the channel values of entering cells that show something (> 0.05)
  long frames = 0, outside = 0, worst = 0;
};

Show show;

// The sound of the show decoded whole, and its spectrum at the scripted
// clock's time since play.
class ShowAudio final : public AudioEngine {
 public:
  explicit ShowAudio(Show& show) : show_(show) {}

  void init() override {}
  AudioStream* open_stream(const char* path, const std::function<bool()>&, SoundLength) override {
    std::string error;
    if (!decode_sound_file(path, show_.sound, error)) {
      std::fprintf(stderr, "show_picture: cannot read %s: %s\n", path, error.c_str());
      return nullptr;
    }
    return reinterpret_cast<AudioStream*>(&show_);
  }
  void set_analysis(bool) override {}
  void play(AudioStream*) override {
    show_.playing = true;
    show_.play_start = show_.now;
  }
  const float* spectrum() override {
    if (!show_.playing) return show_.analyzer.silence();
    const long at = static_cast<long>(show_.now - show_.play_start) * kSampleRate / 1000;
    return show_.analyzer.analyse(show_.sound.samples.data(),
                                  static_cast<long>(show_.sound.samples.size()), at);
  }
  bool ended(AudioStream*) override { return false; }  // shown for its 60 seconds
  void close_stream(AudioStream*) override { show_.playing = false; }
  void close() override {}
  const char* open_error() override { return "see above"; }
  const char* stream_error(AudioStream*) override { return nullptr; }

 private:
  Show& show_;
};

const Clock kClock{[] {
  const uint32_t t = show.now;
  show.now += show.step_ms / 2;  // and half at the present: one step per frame
  return t;
}};

const ConsoleDevice kConsole{
    [] {},
    [] {
      ++show.frames;
      long out = 0;
      for (int x = 0; x < kVisibleColumns; ++x) {
        for (int y = 0; y < kVisibleRows; ++y) {
          const float* c = persist_buffer.at(x, y);
          if (!(c[0] >= 0 && c[0] <= 1 && c[1] >= 0 && c[1] <= 1 && c[2] >= 0 && c[2] <= 1)) ++out;
        }
      }
      show.outside += out;
      if (out > show.worst) show.worst = out;
      if (last_step != show.seen_step) {
        show.seen_step = last_step;
        std::vector<uint32_t> column;
        for (int y = 0; y < kConsoleRows; ++y) {
          const float* c = spectrogram_image.at(79, y);
          const float v = c[0] + c[1] + c[2];  // only one channel is set
          if (v > 0.05f) show.lit.push_back(v);
          const int n = 79 + kConsoleColumns * y;
          const uint16_t a = console_frame.attributes[n];
          column.push_back(
              mix(kConsoleRgb[(a >> 4) & 0xF], kConsoleRgb[a & 0xF], ink(console_frame.glyphs[n])));
        }
        show.columns.push_back(column);
      }
      show.now += show.step_ms / 2;
      return false;
    },
    [](const char*, const char*) {},
    [] {},
    [] { return false; },
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "show.png";
  const int fps = argc > 2 ? std::atoi(argv[2]) : 100;
  if (fps < 50 || fps > 1000) {
    std::fprintf(stderr, "show_picture: frames per second must be 50..1000\n");
    return 2;
  }
  show.step_ms = static_cast<uint32_t>(1000 / fps);
  use_clock(&kClock);
  use_console_device(&kConsole);
  ShowAudio audio(show);
  if (run_player(audio) != 0) return 1;

  // Strips of 750 columns (15 s), each cell 2 x 4 pixels, stacked with a gap.
  constexpr int kStrip = 750, kCellW = 2, kCellH = 4, kGap = 8;
  const int strips = static_cast<int>((show.columns.size() + kStrip - 1) / kStrip);
  RgbImage image(kStrip * kCellW, strips * (kConsoleRows * kCellH + kGap));
  for (size_t i = 0; i < show.columns.size(); ++i) {
    const int strip = static_cast<int>(i / kStrip), x0 = static_cast<int>(i % kStrip) * kCellW;
    const int y0 = strip * (kConsoleRows * kCellH + kGap);
    for (int row = 0; row < kConsoleRows; ++row) {
      for (int dy = 0; dy < kCellH; ++dy) {
        for (int dx = 0; dx < kCellW; ++dx)
          image.set(x0 + dx, y0 + row * kCellH + dy, show.columns[i][row]);
      }
    }
  }
  if (!write_png(path, image)) {
    std::fprintf(stderr, "show_picture: cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("%ld frames at %d per second, %zu columns entered, picture in %s\n", show.frames, fps,
              show.columns.size(), path.c_str());
  std::sort(show.lit.begin(), show.lit.end());
  if (!show.lit.empty()) {
    const auto at = [&](double q) {
      return show.lit[static_cast<size_t>(q * (show.lit.size() - 1))];
    };
    std::printf(
        "entering cells above 0.05: %zu; median %.3f, 90%% %.3f, 99%% %.3f, max %.3f; above 1: "
        "%.2f%%\n",
        show.lit.size(), at(0.5), at(0.9), at(0.99), show.lit.back(),
        100.0 *
            static_cast<double>(show.lit.end() -
                                std::upper_bound(show.lit.begin(), show.lit.end(), 1.0f)) /
            static_cast<double>(show.lit.size()));
  }
  std::printf("visible cells outside [0, 1]: %.3f%% per frame on average, %ld at most (of 4000)\n",
              100.0 * show.outside / (static_cast<double>(show.frames) * 4000), show.worst);
  return 0;
}
