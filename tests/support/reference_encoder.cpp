#include "support/reference_encoder.h"

#include <cstdio>
#include <cstring>

#include "player/terminal/cp850.h"

namespace {

// Byte sequences that a frame is made of, prepared once: each glyph's UTF-8,
// each attribute's SGR, and the pieces of a cursor position.
struct Piece {
  char bytes[15];
  uint8_t size;
};

struct Pieces {
  Piece glyph[256];
  Piece colors[256];              // SGR: foreground 30-37 / 90-97, background 40-47 / 100-107
  Piece row[kShowSize.rows];        // "ESC [ row ;"
  Piece column[kShowSize.columns];  // "column H"

  Pieces() {
    for (int b = 0; b < 256; ++b)
      glyph[b].size = static_cast<uint8_t>(cp850_utf8(static_cast<uint8_t>(b), glyph[b].bytes));
    for (int a = 0; a < 256; ++a) {
      const int fg = ansi_color(a & 0xF);
      const int bg = ansi_color((a >> 4) & 0xF);
      colors[a].size = static_cast<uint8_t>(
          std::snprintf(colors[a].bytes, sizeof colors[a].bytes, "\033[%d;%dm",
                        fg < 8 ? 30 + fg : 90 + fg - 8, bg < 8 ? 40 + bg : 100 + bg - 8));
    }
    for (int y = 0; y < kShowSize.rows; ++y) {
      row[y].size =
          static_cast<uint8_t>(std::snprintf(row[y].bytes, sizeof row[y].bytes, "\033[%d;", y + 1));
    }
    for (int x = 0; x < kShowSize.columns; ++x) {
      column[x].size = static_cast<uint8_t>(
          std::snprintf(column[x].bytes, sizeof column[x].bytes, "%dH", x + 1));
    }
  }
};

const Pieces& pieces() {
  static const Pieces p;
  return p;
}

inline char* put(char* at, const Piece& p) {
  std::memcpy(at, p.bytes, sizeof p.bytes);  // fixed size: a few stores; only size bytes count
  return at + p.size;
}

// A cell takes at most four pieces (row, column, colours, glyph) of which the
// last copy may run a whole piece past its bytes.
static_assert(kEncodeBufferSize >= kShowSize.cells() * 3 * sizeof(Piece) + sizeof(Piece));

}  // namespace

size_t reference_encode_frame(const ConsoleFrame* previous, const ConsoleFrame& next,
                              EncodeArea area, char* out) {
  const Pieces& p = pieces();
  char* at = out;
  int cursor = -1;  // cell the terminal's cursor stands on, when known
  int colors = -1;  // attribute the terminal draws with, when known
  for (int y = 0; y < area.rows; ++y) {
    const int row_start = kShowSize.columns * y;
    for (int x = 0; x < area.columns; ++x) {
      const int n = row_start + x;
      if (previous != nullptr) {
        // Skip unchanged cells four at a time where the whole group is unchanged.
        if (x + 4 <= area.columns &&
            std::memcmp(previous->glyphs.data() + n, next.glyphs.data() + n, 4) == 0 &&
            std::memcmp(previous->attributes.data() + n, next.attributes.data() + n, 8) == 0) {
          x += 3;
          continue;
        }
        if (previous->glyphs[n] == next.glyphs[n] &&
            previous->attributes[n] == next.attributes[n]) {
          continue;
        }
      }
      if (cursor != n) {
        at = put(at, p.row[y]);
        at = put(at, p.column[x]);
      }
      const int attribute = next.attributes[n] & 0xFF;  // the upper byte is always zero
      if (colors != attribute) {
        at = put(at, p.colors[attribute]);
        colors = attribute;
      }
      at = put(at, p.glyph[next.glyphs[n]]);
      // With autowrap off the cursor stays on the last column after it.
      cursor = x + 1 < area.columns ? n + 1 : -1;
    }
  }
  return static_cast<size_t>(at - out);
}
