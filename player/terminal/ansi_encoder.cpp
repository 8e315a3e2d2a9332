#include "player/terminal/ansi_encoder.h"

#include <cstdio>
#include <cstring>

#include "player/terminal/cp850.h"

namespace {

// Byte sequences that a frame is made of, prepared once: each glyph's UTF-8,
// the SGRs that set both colours or one, and the cursor moves.
struct Piece {
  char bytes[15];
  uint8_t size;
};

Piece piece(const char* format, int a = 0, int b = 0) {
  Piece p{};
  p.size = static_cast<uint8_t>(std::snprintf(p.bytes, sizeof p.bytes, format, a, b));
  return p;
}

int sgr_foreground(int console_color) {
  const int c = ansi_color(console_color);
  return c < 8 ? 30 + c : 90 + c - 8;
}

int sgr_background(int console_color) {
  const int c = ansi_color(console_color);
  return c < 8 ? 40 + c : 100 + c - 8;
}

struct Pieces {
  Piece glyph[256];
  bool blank[256];                 // the glyph puts no ink on its cell
  Piece colors[256];               // both colours of an attribute: "ESC [ fg ; bg m"
  Piece foreground[16];            // "ESC [ fg m": 30-37 / 90-97
  Piece background[16];            // "ESC [ bg m": 40-47 / 100-107
  Piece row[kConsoleRows];         // "ESC [ row ;"
  Piece column[kConsoleColumns];   // "column H"
  Piece forward[kConsoleColumns];  // "ESC [ n C": n cells to the right
  Piece down[kConsoleRows];        // "ESC [ n B": n rows down
  Piece back[kConsoleColumns];     // "ESC [ n D": n cells to the left
  Piece reset;                     // "ESC [ 0 m": the terminal's own colours, no reverse
  const char* fg_param[16];        // "30".."37", "90".."97"
  const char* bg_param[16];        // "40".."47", "100".."107"
  Piece delete_character;          // "ESC [ P": the rest of the line moves one cell left

  Pieces() {
    for (int b = 0; b < 256; ++b) {
      glyph[b].size = static_cast<uint8_t>(cp850_utf8(static_cast<uint8_t>(b), glyph[b].bytes));
      const char32_t u = cp850_to_unicode[b];
      blank[b] = u == U' ' || u == U'\u00A0';
    }
    for (int a = 0; a < 256; ++a)
      colors[a] = piece("\033[%d;%dm", sgr_foreground(a & 0xF), sgr_background(a >> 4));
    for (int c = 0; c < 16; ++c) {
      foreground[c] = piece("\033[%dm", sgr_foreground(c));
      background[c] = piece("\033[%dm", sgr_background(c));
    }
    for (int y = 0; y < kConsoleRows; ++y) row[y] = piece("\033[%d;", y + 1);
    for (int x = 0; x < kConsoleColumns; ++x) column[x] = piece("%dH", x + 1);
    forward[0] = Piece{};
    forward[1] = piece("\033[C");
    for (int n = 2; n < kConsoleColumns; ++n) forward[n] = piece("\033[%dC", n);
    reset = piece("\033[0m");
    down[0] = back[0] = Piece{};
    down[1] = piece("\033[B");
    back[1] = piece("\033[D");
    for (int n = 2; n < kConsoleRows; ++n) down[n] = piece("\033[%dB", n);
    for (int n = 2; n < kConsoleColumns; ++n) back[n] = piece("\033[%dD", n);
    static const char* const kFg[16] = {"30", "31", "32", "33", "34", "35", "36", "37",
                                        "90", "91", "92", "93", "94", "95", "96", "97"};
    static const char* const kBg[16] = {"40",  "41",  "42",  "43",  "44",  "45",  "46",  "47",
                                        "100", "101", "102", "103", "104", "105", "106", "107"};
    for (int c = 0; c < 16; ++c) {
      fg_param[c] = kFg[ansi_color(c)];
      bg_param[c] = kBg[ansi_color(c)];
    }
    delete_character = piece("\033[P");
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

// What a cell shows: a glyph that puts ink on it shows its foreground; a
// blank, or a glyph drawn in its own background colour, shows the background
// alone, whatever the foreground.
inline bool shows_ink(const Pieces& p, uint8_t glyph, int attribute) {
  return !p.blank[glyph] && (attribute & 0xF) != (attribute >> 4);
}

inline bool same_look(const Pieces& p, uint8_t g1, int a1, uint8_t g2, int a2) {
  if ((a1 ^ a2) & 0xF0) return false;  // backgrounds differ
  const bool ink1 = shows_ink(p, g1, a1);
  if (ink1 != shows_ink(p, g2, a2)) return false;
  return !ink1 || (g1 == g2 && ((a1 ^ a2) & 0xF) == 0);
}

// The terminal as the bytes written so far leave it.
struct Pen {
  int x = -1, y = -1;    // the cursor's cell; -1: not known
  int fg = -1, bg = -1;  // the colours set; -1: not known, or kDefaultColor
  int reverse = -1;      // reverse video (SGR 7) on: 1, off: 0, not known: -1

  // The colours text shows in: reverse video swaps them.
  int shown_fg() const { return reverse == 1 ? bg : reverse == 0 ? fg : -1; }
  int shown_bg() const { return reverse == 1 ? fg : reverse == 0 ? bg : -1; }
};
constexpr int kDefaultColor = 16;  // the terminal's own colour, as "ESC [ 0 m" leaves it

// Appends an SGR parameter and its separator.
inline char* param(char* at, const char* text) {
  while (*text != '\0') *at++ = *text++;
  *at++ = ';';
  return at;
}

// The shortest SGR that makes the pen show a cell: its background, and its
// foreground where the glyph shows ink. Reverse video (SGR 7 / 27) is used
// where it saves bytes: a cell drawn in (a on b) right after one in (b on a)
// costs one number instead of two. Nothing is written when the pen shows the
// cell already.
char* set_colors(const Pieces& p, char* at, Pen& pen, bool ink, int fg, int bg) {
  if (pen.shown_bg() == bg && (!ink || pen.shown_fg() == fg)) return at;
  struct Choice {
    char params[24];
    int size = 0;
    int fg = 0, bg = 0, reverse = 0;
  } best, trial;
  best.size = 1000;
  for (int reverse = 0; reverse < 2; ++reverse) {
    trial = Choice{};
    char* q = trial.params;
    int cur_fg = pen.fg, cur_bg = pen.bg;
    if (pen.reverse < 0) {  // not known: reset first
      q = param(q, "0");
      cur_fg = cur_bg = kDefaultColor;
      if (reverse == 1) q = param(q, "7");
    } else if (pen.reverse != reverse) {
      q = param(q, reverse == 1 ? "7" : "27");
    }
    // The raw colours this choice needs: under reverse video the foreground
    // colour fills the cell and the background colour draws the glyph.
    const int want_fg = reverse == 1 ? bg : (ink ? fg : cur_fg);
    const int want_bg = reverse == 1 ? (ink ? fg : cur_bg) : bg;
    if (want_fg != cur_fg) q = param(q, p.fg_param[want_fg]);
    if (want_bg != cur_bg) q = param(q, p.bg_param[want_bg]);
    trial.size = static_cast<int>(q - trial.params);
    trial.fg = want_fg;
    trial.bg = want_bg;
    trial.reverse = reverse;
    const bool keeps_mode = reverse == pen.reverse;
    if (trial.size < best.size || (trial.size == best.size && keeps_mode)) best = trial;
  }
  *at++ = '\033';
  *at++ = '[';
  std::memcpy(at, best.params, static_cast<size_t>(best.size - 1));  // without the last ';'
  at += best.size - 1;
  *at++ = 'm';
  pen.fg = best.fg;
  pen.bg = best.bg;
  pen.reverse = best.reverse;
  return at;
}

// One row as the screen shows it before the row's bytes: each cell's glyph and
// attribute, and the first cell whose content is not known (written whatever).
struct RowBefore {
  const uint8_t* glyphs;
  const uint16_t* attributes;
  int unknown_from;
};

// The bytes that rewrite cells from..to-1 of a row (all unchanged on screen)
// with the pen's colours, or 0 when one of them would need other colours.
int rewrite_cost(const Pieces& p, const uint8_t* glyphs, const uint16_t* attributes, int from,
                 int to, const Pen& pen) {
  int bytes = 0;
  for (int x = from; x < to; ++x) {
    const uint8_t g = glyphs[x];
    const int a = attributes[x] & 0xFF;
    if ((a >> 4) != pen.shown_bg()) return 0;
    if (shows_ink(p, g, a)) {
      if ((a & 0xF) != pen.shown_fg()) return 0;
      bytes += p.glyph[g].size;
    } else {
      bytes += 1;
    }
  }
  return bytes;
}

// Moves the cursor to cell (x, y) from wherever the pen is, in the fewest
// bytes: an absolute position, or down and sideways from where it stands.
char* move_to(const Pieces& p, const Pen& pen, int x, int y, char* at) {
  const int absolute = p.row[y].size + p.column[x].size;
  if (pen.y >= 0 && pen.y < y) {
    const Piece& down = p.down[y - pen.y];
    int sideways;  // bytes to reach column x once down
    const Piece* side = nullptr;
    bool carriage_return = false;
    if (pen.x < 0) {  // on the last column: from column 0 instead
      carriage_return = true;
      side = &p.forward[x];
      sideways = 1 + side->size;
    } else if (pen.x <= x) {
      side = &p.forward[x - pen.x];
      sideways = side->size;
      if (1 + p.forward[x].size < sideways) {
        carriage_return = true;
        side = &p.forward[x];
        sideways = 1 + side->size;
      }
    } else {
      side = &p.back[pen.x - x];
      sideways = side->size;
      if (1 + p.forward[x].size < sideways) {
        carriage_return = true;
        side = &p.forward[x];
        sideways = 1 + side->size;
      }
    }
    if (down.size + sideways < absolute) {
      if (carriage_return) *at++ = '\r';
      at = put(at, down);
      return put(at, *side);
    }
  }
  at = put(at, p.row[y]);
  return put(at, p.column[x]);
}

// Writes the cells of row y of next that differ on screen from before (all of
// them when before is null), from the pen as it stands; returns the end.
char* encode_row(const Pieces& p, const RowBefore* before, const ConsoleFrame& next, int y,
                 int columns, Pen& pen, char* at) {
  const int row_start = kConsoleColumns * y;
  const uint8_t* glyphs = next.glyphs + row_start;
  const uint16_t* attributes = next.attributes + row_start;
  for (int x = 0; x < columns; ++x) {
    const uint8_t glyph = glyphs[x];
    const int attribute = attributes[x] & 0xFF;  // the upper byte shows nothing
    if (before != nullptr && x < before->unknown_from) {
      // Skip cells four at a time where the whole group is byte for byte the same.
      if (x + 4 <= before->unknown_from && std::memcmp(before->glyphs + x, glyphs + x, 4) == 0 &&
          std::memcmp(before->attributes + x, attributes + x, 8) == 0) {
        x += 3;
        continue;
      }
      if (same_look(p, before->glyphs[x], before->attributes[x] & 0xFF, glyph, attribute)) continue;
    }

    // Get there: within a row, move right or write the cells in between when
    // that is shorter; the first cell written in a row is placed absolutely,
    // so a byte lost on the way shifts no more than the rest of one row.
    if (pen.y == y && pen.x >= 0 && pen.x <= x) {
      const int gap = x - pen.x;
      if (gap > 0) {
        const int rewrite =
            gap < p.forward[gap].size ? rewrite_cost(p, glyphs, attributes, pen.x, x, pen) : 0;
        if (rewrite > 0 && rewrite < p.forward[gap].size) {
          for (int k = pen.x; k < x; ++k) {
            if (shows_ink(p, glyphs[k], attributes[k] & 0xFF)) {
              at = put(at, p.glyph[glyphs[k]]);
            } else {
              *at++ = ' ';
            }
          }
        } else {
          at = put(at, p.forward[gap]);
        }
      }
    } else {
      at = move_to(p, pen, x, y, at);
    }

    // Colours: only those that show and changed.
    const bool ink = shows_ink(p, glyph, attribute);
    at = set_colors(p, at, pen, ink, attribute & 0xF, attribute >> 4);
    if (ink) {
      at = put(at, p.glyph[glyph]);
    } else {
      *at++ = ' ';
    }
    // With autowrap off the cursor stays on the last column after it.
    pen.y = y;
    pen.x = x + 1 < columns ? x + 1 : -1;
  }
  return at;
}

// Deletes the character at cell x of row y: the rest of the terminal's line
// moves one cell left and a blank enters at its end. Where the line goes on
// past the picture, that blank must be in the terminal's own colours, so the
// pen is reset first; otherwise it is the picture's last cell, written anew.
char* shift_row_left(const Pieces& p, int x, int y, bool line_goes_on, Pen& pen, char* at) {
  at = put(at, p.row[y]);
  at = put(at, p.column[x]);
  if (line_goes_on && (pen.bg != kDefaultColor || pen.reverse != 0)) {
    at = put(at, p.reset);
    pen.fg = pen.bg = kDefaultColor;
    pen.reverse = 0;
  }
  at = put(at, p.delete_character);
  pen.x = x;
  pen.y = y;
  return at;
}

// The first cell of a row whose look differs from before, or columns.
int first_change(const Pieces& p, const RowBefore& before, const ConsoleFrame& next, int y,
                 int columns) {
  const int row_start = kConsoleColumns * y;
  for (int x = 0; x < columns; ++x) {
    if (!same_look(p, before.glyphs[x], before.attributes[x] & 0xFF, next.glyphs[row_start + x],
                   next.attributes[row_start + x] & 0xFF))
      return x;
  }
  return columns;
}

// A cell takes at most four pieces (position, colours, glyph) of which the last
// copy may run a whole piece past its bytes.
static_assert(kEncodeBufferSize >= kConsoleCells * 3 * sizeof(Piece) + sizeof(Piece));

}  // namespace

std::string ansi_colors(uint16_t attribute) {
  const Piece& p = pieces().colors[attribute & 0xFF];
  return std::string(p.bytes, p.size);
}

size_t encode_frame(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
                    char* out) {
  const Pieces& p = pieces();
  char* at = out;
  Pen pen;
  for (int y = 0; y < area.rows; ++y) {
    if (previous == nullptr) {
      at = encode_row(p, nullptr, next, y, area.columns, pen, at);
      continue;
    }
    const int row_start = kConsoleColumns * y;
    const RowBefore as_is{previous->glyphs + row_start, previous->attributes + row_start,
                          area.columns};
    Pen as_is_pen = pen;
    char* const start = at;
    char* as_is_end = encode_row(p, &as_is, next, y, area.columns, as_is_pen, at);
    if (as_is_end == at || area.columns < 2) {
      pen = as_is_pen;
      at = as_is_end;
      continue;
    }
    // The picture scrolls left: where moving the row one cell left (from its
    // first change on) costs fewer bytes, the terminal moves it, and the cells
    // that then differ are written; the last cell always is.
    const int from = first_change(p, as_is, next, y, area.columns);
    uint8_t moved_glyphs[kConsoleColumns];
    uint16_t moved_attributes[kConsoleColumns];
    for (int x = 0; x < area.columns - 1; ++x) {
      const int k = x < from ? x : x + 1;
      moved_glyphs[x] = as_is.glyphs[k];
      moved_attributes[x] = as_is.attributes[k];
    }
    const RowBefore moved{moved_glyphs, moved_attributes, area.columns - 1};
    char shifted[kConsoleColumns * 24];
    Pen shifted_pen = pen;
    char* s = shift_row_left(p, from, y, area.line_width > area.columns, shifted_pen, shifted);
    s = encode_row(p, &moved, next, y, area.columns, shifted_pen, s);
    if (s - shifted < as_is_end - start) {
      std::memcpy(start, shifted, static_cast<size_t>(s - shifted));
      at = start + (s - shifted);
      pen = shifted_pen;
    } else {
      at = as_is_end;
      pen = as_is_pen;
    }
  }
  return static_cast<size_t>(at - out);
}

void encode_frame(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
                  std::string& out) {
  std::string bytes(kEncodeBufferSize, '\0');
  bytes.resize(encode_frame(previous, next, area, bytes.data()));
  out += bytes;
}
