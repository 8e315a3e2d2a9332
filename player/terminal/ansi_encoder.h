// Turns console frames into the bytes that draw them on an ANSI terminal.
// Pure: the frame last drawn and the new one in, bytes out.
#pragma once

#include <cstddef>
#include <string>

#include "player/console/cell_shader.h"

// The 16 console colours (bit 0 blue, 1 green, 2 red, 3 bright) as ANSI colour
// numbers 0..15 (bit 0 red, 1 green, 2 blue, 3 bright).
constexpr int ansi_color(int console_color) {
  return (console_color & 0xA) | ((console_color & 1) << 2) | ((console_color >> 2) & 1);
}

// The SGR that sets an attribute's colours: foreground 30-37 / 90-97,
// background 40-47 / 100-107.
std::string ansi_colors(uint16_t attribute);

struct EncodeArea {
  int columns = kConsoleColumns;  // cells drawn per row: the terminal's width, at most 80
  int rows = kConsoleRows;        // rows drawn: the terminal's height, at most 50
};

// The most bytes one frame can take: every cell with its own position,
// colours and a 3-byte glyph, and some slack.
inline constexpr size_t kEncodeBufferSize = 64 + static_cast<size_t>(kConsoleCells) * 48;

// Writes to out (at least kEncodeBufferSize bytes) the bytes that change the
// screen from showing previous to showing next, for the cells inside area, and
// returns their count; with previous null, every cell is drawn. Cell (x, y)
// goes to terminal row y + 1, column x + 1, placed with an explicit cursor
// position wherever the cells written are not contiguous. One SGR sets both
// colours wherever they change. Autowrap must be off, so the bottom-right cell
// cannot scroll the screen. Leaves the colours as the last cell drawn set them.
size_t encode_frame(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
                    char* out);

// The same, appended to a string.
void encode_frame(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
                  std::string& out);
