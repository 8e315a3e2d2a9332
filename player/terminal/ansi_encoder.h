// Turns console frames into the bytes that draw them on an ANSI terminal.
// Pure: the frame last drawn and the new one in, bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "player/console/console_frame.h"
#include "player/terminal/cp850.h"

// The largest terminal the picture can be placed in: positions past these are
// never asked for (the console device keeps its origin inside them).
inline constexpr int kMaxTerminalColumns = 1024;
inline constexpr int kMaxTerminalRows = 512;

// The 16 console colours (bit 0 blue, 1 green, 2 red, 3 bright) as ANSI colour
// numbers 0..15 (bit 0 red, 1 green, 2 blue, 3 bright).
constexpr int ansi_color(int console_color) {
  return (console_color & 0xA) | ((console_color & 1) << 2) | ((console_color >> 2) & 1);
}

// The SGR that sets an attribute's colours: foreground 30-37 / 90-97,
// background 40-47 / 100-107.
std::string ansi_colors(uint16_t attribute);

struct EncodeArea {
  int columns = kShowSize.columns;  // cells per row: the terminal's width, at most the frame's
  int rows = kShowSize.rows;        // rows: the terminal's height, at most the frame's
  // The terminal's own width: where it is wider than the picture, a row that is
  // moved left brings in a blank in the terminal's own colours at its end.
  int line_width = kShowSize.columns;
  // The terminal cell (0-based) where the picture's top-left cell goes:
  // left + columns at most kMaxTerminalColumns, top + rows at most
  // kMaxTerminalRows.
  int left = 0, top = 0;
  Charset charset = Charset::kUtf8;  // the terminal's character set, for the glyphs
  // The terminal adds no carriage return to a line feed (its output
  // post-processing is off), so a line feed moves the cursor straight down.
  bool newline_moves_down = false;
  // The terminal has margins (left/right margin mode, DECLRMM, set where the
  // picture is narrower than its lines) and deletes columns inside them
  // (DECDC): a band of rows that scrolled left is moved by one sequence
  // between margins set around it, and the margins are given back at once.
  bool scroll_by_margins = false;
};

// The most bytes one frame of size can take: every cell with its own
// position, colours (two 24-bit ones where the frame has a colour plane) and
// a 3-byte glyph, and some slack.
inline constexpr size_t kEncodeBytesPerCell = 48;
inline constexpr size_t kEncodeBytesPerPlaneCell = 76;
constexpr size_t encode_buffer_size(FrameSize size, bool plane = false) {
  return 64 + static_cast<size_t>(size.cells()) *
                  (plane ? kEncodeBytesPerPlaneCell : kEncodeBytesPerCell);
}
inline constexpr size_t kEncodeBufferSize = encode_buffer_size(kShowSize);

// Turns frames into bytes. It keeps the byte sequences that frames are made of,
// prepared once, and its working space, sized by the largest frame seen; it
// keeps nothing of one frame for the next.
class AnsiEncoder {
 public:
  AnsiEncoder();
  ~AnsiEncoder();
  AnsiEncoder(const AnsiEncoder&) = delete;
  AnsiEncoder& operator=(const AnsiEncoder&) = delete;

  // Writes to out (at least encode_buffer_size(next.size(), next.has_plane())
  // bytes) the bytes
  // that change the screen from showing previous to showing next (a frame of
  // the same size), for the cells inside area (at most the frame's size), and
  // returns their count; with previous null, every cell is drawn. Cell (x, y)
  // goes to terminal row top + y + 1, column left + x + 1.
  //
  // Cells are compared on what shows: a blank, or a glyph drawn in its own
  // background colour, shows only the background, so its foreground and its
  // glyph do not count; a frame that shows what the last one showed writes
  // nothing. Then the fewest bytes are sent for the change: only the colours
  // that changed (one number where one did, reverse video where that is
  // shorter), the cursor moved right or the cells in between rewritten where
  // that is shorter, and where the picture has scrolled a row left as a whole
  // (by one to three cells), the terminal moves the row (delete-character)
  // and only what differs from that is written (where area.scroll_by_margins,
  // a band of rows moves in one go). Moves are the shortest of an explicit
  // position and the relative ones (nothing is lost between us and a terminal, and a frame cut
  // short is followed by a full redraw). Uses the 16 colours, SGR 0/7/27,
  // CUP, CUU/CUD/CUF/CUB, BS, CR, IND/RI (or LF) and DCH (and DECSTBM,
  // DECSLRM and DECDC where area.scroll_by_margins); where next has a colour
  // plane, its colours too (SGR 38;5;N / 48;5;N, 38;2;R;G;B / 48;2;R;G;B),
  // compared and tracked as the 16 are. Autowrap must
  // be off, so the bottom-right cell cannot scroll the screen. The terminal is
  // left with the colours (and reverse video) of the last cell drawn.
  size_t encode(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
                char* out);

  // The same, appended to a string.
  void encode(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
              std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
