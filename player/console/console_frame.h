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

// What the console shows, one glyph and one attribute per cell. Cells are
// numbered row by row, n = x + columns * y. Glyphs are code page 850 bytes; an
// attribute holds the foreground colour in bits 0-3 and the background colour
// in bits 4-7 (bit 0 blue, 1 green, 2 red, 3 bright). A cell never shaded is
// glyph 0 on black.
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

 private:
  FrameSize size_;
};

// Writes text (code page 850 bytes) into row of frame from column 0, in
// attribute, and blanks the rest of the row.
inline void put_text(ConsoleFrame& frame, int row, std::string_view text, uint16_t attribute) {
  const int width = frame.columns();
  for (int x = 0; x < width; ++x) {
    const auto at = static_cast<std::size_t>(x + width * row);
    frame.glyphs[at] = x < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[x]) : ' ';
    frame.attributes[at] = attribute;
  }
}
