#include "player/console/ansi_encoder.h"

#include "player/console/cp850.h"

namespace {

void append_number(std::string& out, int v) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n > 0) out += digits[--n];
}

// SGR for an attribute: foreground 30-37 / 90-97, background 40-47 / 100-107.
void append_colors(std::string& out, uint16_t attribute) {
  const int fg = ansi_color(attribute & 0xF);
  const int bg = ansi_color((attribute >> 4) & 0xF);
  out += "\033[";
  append_number(out, fg < 8 ? 30 + fg : 90 + fg - 8);
  out += ';';
  append_number(out, bg < 8 ? 40 + bg : 100 + bg - 8);
  out += 'm';
}

}  // namespace

void encode_frame(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
                  std::string& out) {
  int cursor = -1;  // cell the terminal's cursor stands on, when known
  int colors = -1;  // attribute the terminal draws with, when known
  for (int y = 0; y < area.rows; ++y) {
    for (int x = 0; x < area.columns; ++x) {
      const int n = x + kConsoleColumns * y;
      const uint8_t glyph = next.glyphs[n];
      const uint16_t attribute = next.attributes[n];
      if (previous != nullptr && previous->glyphs[n] == glyph &&
          previous->attributes[n] == attribute) {
        continue;
      }
      if (cursor != n) {
        out += "\033[";
        append_number(out, y + 1);
        out += ';';
        append_number(out, x + 1);
        out += 'H';
      }
      if (colors != attribute) {
        append_colors(out, attribute);
        colors = attribute;
      }
      char utf8[3];
      out.append(utf8, static_cast<size_t>(cp850_utf8(glyph, utf8)));
      // With autowrap off the cursor stays on the last column after it.
      cursor = x + 1 < area.columns ? n + 1 : -1;
    }
  }
}
