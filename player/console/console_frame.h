// What the console shows, and the size of a picture in console cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A picture's size in console cells.
struct FrameSize {
  int columns;
  int rows;
  constexpr int cells() const { return columns * rows; }
  constexpr bool operator==(const FrameSize&) const = default;
};

// The show's console: 80 columns by 50 rows.
inline constexpr FrameSize kShowSize{80, 50};

// A colour beyond the console's 16, as a cell of a frame's colour plane holds
// it: a 256-colour index or a 24-bit colour, tagged in the top byte so that no
// such colour is kNoPlaneColor.
inline constexpr uint32_t kNoPlaneColor = 0;  // none: the attribute's colour shows
constexpr uint32_t indexed_color(uint32_t index) { return 0x0100'0000u | (index & 0xFFu); }
constexpr uint32_t rgb_color(uint32_t rrggbb) { return 0x0200'0000u | (rrggbb & 0xFF'FFFFu); }
constexpr bool is_indexed_color(uint32_t color) { return color >> 24 == 1; }
constexpr bool is_rgb_color(uint32_t color) { return color >> 24 == 2; }

// A cell's colours in the colour plane; kNoPlaneColor leaves that one to the
// cell's attribute.
struct PlaneColors {
  uint32_t foreground = kNoPlaneColor;
  uint32_t background = kNoPlaneColor;
  constexpr bool operator==(const PlaneColors&) const = default;
};

// What the console shows, one glyph and one attribute per cell. Cells are
// numbered row by row, n = x + columns * y. Glyphs are code page 850 bytes; an
// attribute holds the foreground colour in bits 0-3 and the background colour
// in bits 4-7 (bit 0 blue, 1 green, 2 red, 3 bright). A cell never shaded is
// glyph 0 on black.
//
// A frame for a terminal with more than 16 colours may also carry a colour
// plane: per cell, colours that show instead of the attribute's. The
// attribute then keeps the nearest of the 16, for whatever reads the frame
// without the plane. Without a plane (the show's frames) the plane is empty.
class ConsoleFrame {
 public:
  ConsoleFrame() : ConsoleFrame(kShowSize) {}
  explicit ConsoleFrame(FrameSize size)
      : glyphs(static_cast<std::size_t>(size.cells())),
        attributes(static_cast<std::size_t>(size.cells())),
        size_(size) {}

  FrameSize size() const { return size_; }
  int columns() const { return size_.columns; }
  int rows() const { return size_.rows; }
  int cells() const { return size_.cells(); }

  std::vector<uint8_t> glyphs;
  std::vector<uint16_t> attributes;
  std::vector<PlaneColors> plane;  // empty, or one a cell

  bool has_plane() const { return !plane.empty(); }
  // Gives the frame a colour plane, every cell's colours still its attribute's.
  void add_plane() { plane.assign(static_cast<std::size_t>(cells()), PlaneColors{}); }

 private:
  FrameSize size_;
};

// Writes text (code page 850 bytes) into row of frame from column 0, in
// attribute (the colour plane, where there is one, left out), and blanks the
// rest of the row.
inline void put_text(ConsoleFrame& frame, int row, std::string_view text, uint16_t attribute) {
  const int width = frame.columns();
  for (int x = 0; x < width; ++x) {
    const auto at = static_cast<std::size_t>(x + width * row);
    frame.glyphs[at] = x < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[x]) : ' ';
    frame.attributes[at] = attribute;
    if (frame.has_plane()) frame.plane[at] = PlaneColors{};
  }
}
