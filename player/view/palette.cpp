#include "player/view/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "player/console/color_table.h"
#include "player/view/option_text.h"

namespace {

// A compiled terminfo entry is at most 4096 bytes (32768 in the extended
// number format); what lies beyond is not read.
constexpr size_t kMostTerminfoBytes = 32768;

}  // namespace

ColorDepth detect_color_depth(const char* colorterm, int terminfo_colors) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColorDepth::k24Bit;
  return terminfo_colors >= 256 ? ColorDepth::k256 : ColorDepth::k16;
}

int terminfo_colors(std::span<const uint8_t> e) {
  constexpr int kColorsIndex = 13;  // "colors" among the numeric capabilities
  auto word = [&](size_t at) { return at + 1 < e.size() ? e[at] | (e[at + 1] << 8) : -1; };
  const int magic = word(0);
  if (magic != 0432 && magic != 01036) return -1;
  const int number_size = magic == 0432 ? 2 : 4;
  const int names = word(2), bools = word(4), numbers = word(6);
  if (names < 0 || bools < 0 || numbers <= kColorsIndex) return -1;
  size_t at = 12 + static_cast<size_t>(names) + static_cast<size_t>(bools);
  at += at % 2;  // numbers start on an even byte
  at += static_cast<size_t>(kColorsIndex) * number_size;
  if (at + number_size > e.size()) return -1;
  int64_t value = 0;
  for (int i = number_size - 1; i >= 0; --i) value = (value << 8) | e[at + i];
  if (number_size == 2) value = static_cast<int16_t>(value);
  else value = static_cast<int32_t>(value);
  return value < 0 ? -1 : static_cast<int>(value);
}

int terminfo_file_colors(const std::string& path) {
  if (path.empty()) return -1;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(kMostTerminfoBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  return terminfo_colors(bytes);
}

namespace {

constexpr NamedValue<ColorDepth> kColorDepths[] = {
    {"16", ColorDepth::k16}, {"256", ColorDepth::k256}, {"24bit", ColorDepth::k24Bit}};

}  // namespace

bool parse_color_depth(const char* text, ColorDepth& depth, std::string& why) {
  if (parse_name(text, kColorDepths, depth)) return true;
  why = option_complaint("--colors", "16, 256 or 24bit", text);
  return false;
}

const char* color_depth_text(ColorDepth depth) {
  return name_of(depth, kColorDepths);
}

namespace {

constexpr NamedValue<PaletteName> kPalettes[] = {{"show", PaletteName::kShow},
                                                 {"ember", PaletteName::kEmber},
                                                 {"ice", PaletteName::kIce},
                                                 {"grey", PaletteName::kGrey}};

// Colours as three doubles; "linear" is linear-light sRGB, else gamma-coded.
struct Color3 {
  double x, y, z;
};

double to_linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double from_linear(double c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Oklab (Björn Ottosson's perceptual colour space): lightness L and the two
// opponent axes a, b, from linear sRGB and back.
Color3 oklab_from_linear(Color3 c) {
  const double l = std::cbrt(0.4122214708 * c.x + 0.5363325363 * c.y + 0.0514459929 * c.z);
  const double m = std::cbrt(0.2119034982 * c.x + 0.6806995451 * c.y + 0.1073969566 * c.z);
  const double s = std::cbrt(0.0883024619 * c.x + 0.2817188376 * c.y + 0.6299787005 * c.z);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}
Color3 linear_from_oklab(Color3 c) {
  const double l = std::pow(c.x + 0.3963377774 * c.y + 0.2158037573 * c.z, 3);
  const double m = std::pow(c.x - 0.1055613458 * c.y - 0.0638541728 * c.z, 3);
  const double s = std::pow(c.x - 0.0894841775 * c.y - 1.2914855480 * c.z, 3);
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

Color3 oklab_of(Rgb c) {
  return oklab_from_linear(
      {to_linear(c.r / 255.0), to_linear(c.g / 255.0), to_linear(c.b / 255.0)});
}

// A palette's course: at level v, chroma C and hue h (degrees, unwrapped so
// that it may run past 360) in Oklab's polar form; the lightness is v itself,
// so equal steps of level look like equal steps of brightness.
struct Stop {
  double v, chroma, hue;
};
constexpr Stop kEmber[] = {{0.0, 0.0, 300.0}, {0.25, 0.13, 325.0}, {0.5, 0.19, 385.0},
                           {0.75, 0.17, 425.0}, {0.9, 0.13, 455.0}, {1.0, 0.05, 460.0}};
constexpr Stop kIce[] = {{0.0, 0.0, 285.0}, {0.3, 0.14, 265.0}, {0.6, 0.13, 230.0},
                         {0.85, 0.09, 205.0}, {1.0, 0.03, 195.0}};
constexpr Stop kGreyStops[] = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};

// The highest lightness a palette reaches: not quite white, which would look
// like a glare rather than a level.
constexpr double kTopLightness = 0.97;

Rgb ramp_color(std::span<const Stop> stops, double v) {
  size_t i = 1;
  while (i + 1 < stops.size() && stops[i].v < v) ++i;
  const Stop& a = stops[i - 1];
  const Stop& b = stops[i];
  const double t = std::clamp((v - a.v) / (b.v - a.v), 0.0, 1.0);
  const double lightness = v * kTopLightness;
  double chroma = a.chroma + t * (b.chroma - a.chroma);
  const double hue = (a.hue + t * (b.hue - a.hue)) * M_PI / 180.0;
  // Where the colour lies outside what sRGB shows, less chroma (the same
  // lightness and hue, greyer) until it fits.
  Color3 rgb{};
  for (int tries = 0; tries < 40; ++tries) {
    rgb = linear_from_oklab({lightness, chroma * std::cos(hue), chroma * std::sin(hue)});
    const bool fits = std::min({rgb.x, rgb.y, rgb.z}) >= -1e-9 && std::max({rgb.x, rgb.y, rgb.z}) <= 1.0 + 1e-9;
    if (fits) break;
    chroma *= 0.9;
  }
  auto byte = [](double linear) {
    return static_cast<uint8_t>(std::lround(255.0 * from_linear(std::clamp(linear, 0.0, 1.0))));
  };
  return {byte(rgb.x), byte(rgb.y), byte(rgb.z)};
}

std::span<const Stop> stops_of(PaletteName name) {
  switch (name) {
    case PaletteName::kEmber:
      return kEmber;
    case PaletteName::kIce:
      return kIce;
    default:
      return kGreyStops;
  }
}

// The 240 colours of the 256 that terminals agree on (16..255: a 6 x 6 x 6
// cube and 24 greys), nearest in Oklab with lightness counted twice: the cube
// is coarse in the dark, and there a level must keep its brightness rather
// than its hue. 0..15 are left out, as themes change them.
int nearest_xterm_color(Rgb c) {
  const Color3 want = oklab_of(c);
  int best = 16;
  double best_distance = 1e300;
  for (int i = 16; i < 256; ++i) {
    const Color3 have = oklab_of(xterm_color_rgb(i));
    const double d = 4.0 * (have.x - want.x) * (have.x - want.x) + (have.y - want.y) * (have.y - want.y) +
                     (have.z - want.z) * (have.z - want.z);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

uint32_t packed(Rgb c) {
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

// Which channel a column of the show's look is drawn in, by sin(5 t): green
// above 0.3, blue below -0.3, red in between.
int stripe_channel(double seconds) {
  const float s = static_cast<float>(std::sin(5.0 * seconds));
  if (s > 0.3) return 1;
  if (s < -0.3) return 2;
  return 0;
}

}  // namespace

bool parse_palette(const char* text, PaletteName& name, std::string& why) {
  if (parse_name(text, kPalettes, name)) return true;
  why = option_complaint("--palette", "show, ember, ice or grey", text);
  return false;
}

const char* palette_text(PaletteName name) {
  return name_of(name, kPalettes);
}

int nearest_console_color(float r, float g, float b) {
  // As the colour table's grid: each channel truncated to 0..63, against
  // palette colours on a scale where 64 is full.
  const int q[3] = {static_cast<int>(std::clamp(r, 0.0f, 1.0f) * 63.0f),
                    static_cast<int>(std::clamp(g, 0.0f, 1.0f) * 63.0f),
                    static_cast<int>(std::clamp(b, 0.0f, 1.0f) * 63.0f)};
  int best = 0, best_sq = INT32_MAX;
  for (int p = 0; p < 16; ++p) {
    const int dr = static_cast<int>(console_palette[p].r) - q[0];
    const int dg = static_cast<int>(console_palette[p].g) - q[1];
    const int db = static_cast<int>(console_palette[p].b) - q[2];
    const int sq = dr * dr + dg * dg + db * db;
    if (sq <= best_sq) {
      best_sq = sq;
      best = p;
    }
  }
  return best;
}

Rgb console_color_rgb(int c) {
  auto byte = [](float v) { return static_cast<uint8_t>(std::min(255.0f, v * 4.0f)); };
  const PaletteColor& p = console_palette[c & 15];
  return {byte(p.r), byte(p.g), byte(p.b)};
}

Rgb xterm_color_rgb(int i) {
  if (i < 16) return console_color_rgb((i & 8) | ((i & 1) << 2) | (i & 2) | ((i >> 2) & 1));
  if (i >= 232) {
    const auto grey = static_cast<uint8_t>(8 + 10 * (i - 232));
    return {grey, grey, grey};
  }
  static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int n = i - 16;
  return {kLevels[n / 36], kLevels[n / 6 % 6], kLevels[n % 6]};
}

int sgr_color(ColorDepth depth, uint32_t color, bool background, char* out) {
  constexpr size_t kRoom = 17;
  switch (depth) {
    case ColorDepth::k16: {
      const uint32_t c = color & 15;
      const uint32_t ansi = (c & 0xA) | ((c & 1) << 2) | ((c >> 2) & 1);  // red is 1, blue 4
      const uint32_t base = (background ? 40 : 30) + ((ansi & 8) != 0 ? 60 : 0);
      return std::snprintf(out, kRoom, "%u", base + (ansi & 7));
    }
    case ColorDepth::k256:
      return std::snprintf(out, kRoom, "%d;5;%u", background ? 48 : 38, color & 255);
    case ColorDepth::k24Bit:
      break;
  }
  return std::snprintf(out, kRoom, "%d;2;%u;%u;%u", background ? 48 : 38, (color >> 16) & 255,
                       (color >> 8) & 255, color & 255);
}

Palette::Palette(PaletteName name, ColorDepth depth)
    : name_(name), depth_(name == PaletteName::kShow ? ColorDepth::k16 : depth) {
  if (name_ == PaletteName::kShow) return;
  for (int i = 0; i < kSteps; ++i) {
    const Rgb c = ramp_color(stops_of(name_), static_cast<double>(i) / (kSteps - 1));
    switch (depth_) {
      case ColorDepth::k16:
        colors_[i] = static_cast<uint32_t>(nearest_console_color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f));
        break;
      case ColorDepth::k256:
        colors_[i] = static_cast<uint32_t>(nearest_xterm_color(c));
        break;
      case ColorDepth::k24Bit:
        colors_[i] = packed(c);
        break;
    }
  }
}

uint32_t Palette::color(float v, double seconds) const {
  const float level = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
  if (name_ == PaletteName::kShow) {
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    rgb[stripe_channel(seconds)] = level;
    return static_cast<uint32_t>(nearest_console_color(rgb[0], rgb[1], rgb[2]));
  }
  return colors_[static_cast<size_t>(std::lround(level * (kSteps - 1)))];
}

Rgb Palette::rgb(uint32_t color) const {
  switch (depth_) {
    case ColorDepth::k16:
      return console_color_rgb(static_cast<int>(color));
    case ColorDepth::k256:
      return xterm_color_rgb(static_cast<int>(color));
    case ColorDepth::k24Bit:
      break;
  }
  return {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color)};
}
