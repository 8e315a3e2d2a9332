// The colours of the viewer: the show's 16-colour look, and smooth palettes
// whose lightness grows evenly with the level, in the colours the terminal
// has (16, 256 or 24-bit).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// What the terminal can show.
enum class ColorDepth { k16, k256, k24Bit };

// COLORTERM (may be null) and the terminfo entry's "colors" number (-1 where
// it has none): "truecolor" or "24bit" give 24-bit colour, 256 colours or
// more give 256, anything else the 16 console colours.
ColorDepth detect_color_depth(const char* colorterm, int terminfo_colors);

// The "colors" number of a compiled terminfo entry (either format, 16- or
// 32-bit numbers), or -1 where the entry has none or is not an entry.
int terminfo_colors(std::span<const uint8_t> entry);
// The same of the entry in the file at path; -1 where path is empty or the
// file cannot be read.
int terminfo_file_colors(const std::string& path);

// "16", "256" or "24bit" (the --colors option's words).
bool parse_color_depth(const char* text, ColorDepth& depth, std::string& why);
const char* color_depth_text(ColorDepth depth);

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

enum class PaletteName {
  kShow,   // the show's look: each column green, blue or red by its time, in 16 colours
  kEmber,  // black, violet, red, orange, yellow, near white
  kIce,    // black, deep blue, blue, cyan, near white
  kGrey,   // black to white
};

// "show", "ember", "ice" or "grey".
bool parse_palette(const char* text, PaletteName& name, std::string& why);
const char* palette_text(PaletteName name);

// The console colour (0..15, bit 0 blue, bit 1 green, bit 2 red, bit 3 bright)
// nearest to (r, g, b) in [0, 1], quantised and compared as the show's colour
// table does (the highest index wins among equals).
int nearest_console_color(float r, float g, float b);
// What console colour c, 256-colour index i, looks like on a terminal that
// keeps the usual colours.
Rgb console_color_rgb(int c);
Rgb xterm_color_rgb(int i);

// The SGR parameters (what stands between "\e[" and "m") that make colour
// the foreground or the background at depth: 30-37/90-97 and 40-47/100-107
// for a console colour (numbered as the console numbers them: bit 0 blue),
// 38;5;N / 48;5;N for a 256-colour index, 38;2;R;G;B / 48;2;R;G;B for 24-bit.
// At most 16 characters and a terminating zero into out; returns the count.
int sgr_color(ColorDepth depth, uint32_t color, bool background, char* out);

class Palette {
 public:
  // The show's look is 16-colour whatever the terminal has.
  Palette(PaletteName name, ColorDepth depth);

  PaletteName name() const { return name_; }
  ColorDepth depth() const { return depth_; }

  // A level v in [0, 1] (0 black), in a column that entered at `seconds`
  // (only the show's look uses it): a console colour (0..15), a 256-colour
  // index or 0xRRGGBB, by depth.
  uint32_t color(float v, double seconds) const;
  // What a colour of this palette's depth looks like.
  Rgb rgb(uint32_t color) const;

 private:
  static constexpr int kSteps = 256;
  PaletteName name_;
  ColorDepth depth_;
  std::array<uint32_t, kSteps> colors_{};  // by level, in depth's terms
};
