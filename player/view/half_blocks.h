// Two picture rows in one character cell: a half block in one row's colour
// over a background in the other's, which doubles the rows a terminal shows
// (an 80 x 24 terminal less a status line: 46).
#pragma once

#include <cstdint>

#include "player/terminal/cp850.h"

// Code page 850 bytes of the glyphs a paired cell uses.
inline constexpr uint8_t kUpperHalfBlock = 0xDF;  // U+2580
inline constexpr uint8_t kLowerHalfBlock = 0xDC;  // U+2584
inline constexpr uint8_t kBlankGlyph = 0x20;

// Whether the terminal's character set shows the half blocks: UTF-8 does (and
// the frame's code page 850 has them); Latin-1 and ASCII have no block
// characters, only stand-ins, so there a cell shows one row.
constexpr bool shows_half_blocks(Charset charset) {
  return charset == Charset::kUtf8;
}

// One cell of two rows. Colours are in whatever terms the palette gives them
// (console colour, 256-colour index or 0xRRGGBB).
struct PairedCell {
  uint8_t glyph;  // code page 850
  uint32_t foreground, background;
  bool operator==(const PairedCell&) const = default;
};

// Equal colours make a blank cell on that background: it shows the same, and
// a blank's foreground does not count, so the encoder sends less when only
// the foreground would have changed.
// Otherwise the upper half block carries the upper row, unless that row is
// black (0 in every palette's terms): then the lower half block carries the
// lower row over black. Many fonts draw a block a little short of its cell,
// leaving a rim of background around the ink; on black the rim goes unseen,
// but a black block on a colour shows as a hollow square.
constexpr PairedCell pair_rows(uint32_t upper, uint32_t lower) {
  if (upper == lower) return {kBlankGlyph, 0, lower};
  if (upper == 0) return {kLowerHalfBlock, lower, upper};
  return {kUpperHalfBlock, upper, lower};
}

// Picture rows a terminal of `cell_rows` rows shows.
constexpr int picture_rows(int cell_rows, bool half_blocks) {
  return half_blocks ? 2 * cell_rows : cell_rows;
}
