#include "player/view/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/console/color_table.h"
#include "player/view/half_blocks.h"

namespace {

TEST(ColorDepth, FollowsColortermThenTerminfo) {
  const struct {
    const char* colorterm;
    int colors;
    ColorDepth depth;
  } cases[] = {
      {"truecolor", 8, ColorDepth::k24Bit}, {"24bit", -1, ColorDepth::k24Bit},
      {"TRUECOLOR", 256, ColorDepth::k256}, {"", 256, ColorDepth::k256},
      {nullptr, 16777216, ColorDepth::k256}, {nullptr, 88, ColorDepth::k16},
      {"yes", 8, ColorDepth::k16},          {nullptr, -1, ColorDepth::k16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_color_depth(c.colorterm, c.colors), c.depth)
        << (c.colorterm ? c.colorterm : "(unset)") << " " << c.colors;
  }
}

std::vector<uint8_t> entry(int magic, int numbers, int64_t colors, uint8_t names = 5,
                           uint8_t bools = 2) {
  const int size = magic == 01036 ? 4 : 2;
  const uint8_t header[] = {static_cast<uint8_t>(magic), static_cast<uint8_t>(magic >> 8),
                            names, 0, bools, 0,
                            static_cast<uint8_t>(numbers), 0, 0, 0, 0, 0};
  // Sized once and filled in place (growing it trips GCC 12 -O3's bounds check).
  std::vector<uint8_t> e(sizeof header + names + bools + 1 + static_cast<size_t>(numbers * size),
                         'x');
  std::copy(std::begin(header), std::end(header), e.begin());
  size_t at = sizeof header + names + bools;
  if (at % 2) e[at++] = 0;
  for (int i = 0; i < numbers; ++i) {
    const int64_t v = i == 13 ? colors : -1;
    for (int b = 0; b < size; ++b) e[at++] = static_cast<uint8_t>(v >> (8 * b));
  }
  e.resize(at);
  return e;
}

// The "colors" number of compiled entries in both formats, and of the
// system's own entries where they are installed.
TEST(ColorDepth, ReadsTheColoursOfATerminfoEntry) {
  EXPECT_EQ(terminfo_colors(entry(0432, 15, 256)), 256);
  EXPECT_EQ(terminfo_colors(entry(0432, 15, 8, 4, 3)), 8);  // odd: the numbers start a byte later
  EXPECT_EQ(terminfo_colors(entry(01036, 15, 16777216)), 16777216);
  EXPECT_EQ(terminfo_colors(entry(0432, 15, -1)), -1);  // absent
  EXPECT_EQ(terminfo_colors(entry(0432, 13, 0)), -1);   // too few numbers
  std::vector<uint8_t> cut = entry(0432, 15, 256);
  cut.erase(cut.end() - 4, cut.end());  // the colors number cut off
  EXPECT_EQ(terminfo_colors(cut), -1);
  EXPECT_EQ(terminfo_colors(std::vector<uint8_t>{'h', 'i'}), -1);
  for (const auto& [path, colors] : {std::pair{"/usr/share/terminfo/x/xterm-256color", 256},
                                    std::pair{"/lib/terminfo/x/xterm-256color", 256},
                                    std::pair{"/lib/terminfo/x/xterm", 8}}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(terminfo_colors(bytes), colors) << path;
  }
}

double lightness(Rgb c) {
  // Oklab's L of an sRGB colour.
  auto lin = [](double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double r = lin(c.r), g = lin(c.g), b = lin(c.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
}

// The smooth palettes start black and grow evenly lighter: equal steps of
// level are equal steps of perceived lightness (from a tenth up: darker than
// that, 8 bits a channel hold nothing but black).
TEST(Palette, SmoothPalettesGrowEvenlyLighterFromBlack) {
  for (PaletteName name : {PaletteName::kEmber, PaletteName::kIce, PaletteName::kGrey}) {
    const Palette p(name, ColorDepth::k24Bit);
    EXPECT_EQ(p.rgb(p.color(0.0f, 0.0)), (Rgb{0, 0, 0})) << palette_text(name);
    for (int i = 2; i <= 20; ++i) {
      const double v = i / 20.0;
      EXPECT_NEAR(lightness(p.rgb(p.color(static_cast<float>(v), 0.0))), 0.97 * v, 0.01)
          << palette_text(name) << " at " << v;
    }
  }
}

// In 256 colours a palette uses only the cube and the greys (16..255, which
// themes leave alone), keeps close to its 24-bit lightness and never grows
// darker with a louder level; in 16 it takes the console colours.
TEST(Palette, FallsBackTo256And16Colours) {
  for (PaletteName name : {PaletteName::kEmber, PaletteName::kIce, PaletteName::kGrey}) {
    const Palette full(name, ColorDepth::k24Bit);
    const Palette indexed(name, ColorDepth::k256);
    const Palette console(name, ColorDepth::k16);
    double darkest = 0.0;
    for (int i = 0; i <= 100; ++i) {
      const float v = i / 100.0f;
      const uint32_t c = indexed.color(v, 0.0);
      EXPECT_GE(c, 16u);
      EXPECT_LE(c, 255u);
      const double l = lightness(indexed.rgb(c));
      EXPECT_NEAR(l, lightness(full.rgb(full.color(v, 0.0))), 0.1) << palette_text(name) << v;
      EXPECT_GE(l, darkest) << palette_text(name) << v;
      darkest = l;
      EXPECT_LE(console.color(v, 0.0), 15u);
    }
    EXPECT_EQ(console.color(0.0f, 0.0), 0u);
    EXPECT_EQ(console.color(1.0f, 0.0), 15u) << palette_text(name);  // near white
  }
}

// The show's look: a column is green, blue or red by its time, brighter
// console colours for louder levels; the same at any depth.
TEST(Palette, ShowLookStripesColumnsByTimeInConsoleColours) {
  const Palette show(PaletteName::kShow, ColorDepth::k24Bit);
  EXPECT_EQ(show.depth(), ColorDepth::k16);
  const struct {
    double seconds;
    float v;
    uint32_t color;
  } cases[] = {{0.1, 1.0f, 10}, {0.1, 0.5f, 2},  {0.7, 1.0f, 9}, {0.7, 0.5f, 1},
               {0.6, 1.0f, 12}, {0.6, 0.5f, 4},  {0.1, 0.0f, 0}, {1.2, 1.0f, 12}};
  for (const auto& c : cases)
    EXPECT_EQ(show.color(c.v, c.seconds), c.color) << c.seconds << " s, " << c.v;
}

// The nearest console colour is the colour table's background, for every
// colour of its grid.
TEST(Palette, NearestConsoleColourAgreesWithTheColourTable) {
  ColorTable table;
  table.build();
  for (int i = 0; i < kColorTableSize; ++i) {
    const float r = (i >> 12) / 63.0f, g = ((i >> 6) & 63) / 63.0f, b = (i & 63) / 63.0f;
    ASSERT_EQ(nearest_console_color(r, g, b), table.background[i] >> 4) << i;
  }
}

TEST(Palette, NamesAreChecked) {
  PaletteName name{};
  std::string why;
  EXPECT_TRUE(parse_palette("ice", name, why));
  EXPECT_EQ(name, PaletteName::kIce);
  EXPECT_FALSE(parse_palette("viridis\n", name, why));
  EXPECT_EQ(why, "--palette wants show, ember, ice or grey, not \"viridis\\n\"");
}

TEST(Palette, ColoursAsTheTerminalIsToldThem) {
  const struct {
    ColorDepth depth;
    uint32_t color;
    bool background;
    const char* sgr;
  } cases[] = {
      {ColorDepth::k16, 0, false, "30"},   {ColorDepth::k16, 1, false, "34"},  // dark blue
      {ColorDepth::k16, 4, true, "41"},    {ColorDepth::k16, 14, false, "93"},  // yellow
      {ColorDepth::k16, 9, true, "104"},   {ColorDepth::k16, 15, true, "107"},
      {ColorDepth::k256, 16, false, "38;5;16"}, {ColorDepth::k256, 231, true, "48;5;231"},
      {ColorDepth::k24Bit, 0xFFFFFF, true, "48;2;255;255;255"},
      {ColorDepth::k24Bit, 0x0A0B0C, false, "38;2;10;11;12"},
  };
  for (const auto& c : cases) {
    char out[17];
    const int n = sgr_color(c.depth, c.color, c.background, out);
    EXPECT_STREQ(out, c.sgr);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.sgr)));
  }
}

TEST(HalfBlocks, TwoRowsShareACell) {
  EXPECT_EQ(pair_rows(12, 4), (PairedCell{0xDF, 12, 4}));  // upper half block
  EXPECT_EQ(pair_rows(0x123456, 0x654321), (PairedCell{0xDF, 0x123456, 0x654321}));
  EXPECT_EQ(pair_rows(9, 9), (PairedCell{0x20, 0, 9}));  // a blank on that background
  EXPECT_EQ(pair_rows(0, 4), (PairedCell{0xDC, 4, 0}));  // the lit half as ink, over black
  EXPECT_EQ(pair_rows(4, 0), (PairedCell{0xDF, 4, 0}));
  EXPECT_TRUE(shows_half_blocks(Charset::kUtf8));
  EXPECT_FALSE(shows_half_blocks(Charset::kLatin1));
  EXPECT_FALSE(shows_half_blocks(Charset::kAscii));
  EXPECT_EQ(picture_rows(24 - 1, true), 46);
  EXPECT_EQ(picture_rows(23, false), 23);
}

}  // namespace
