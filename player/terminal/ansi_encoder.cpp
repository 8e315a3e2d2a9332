#include "player/terminal/ansi_encoder.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player/terminal/cp850.h"

namespace {

// Byte sequences that a frame is made of, prepared once: each glyph's UTF-8,
// the SGR parameters of the colours, and the cursor moves.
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

// A move of n cells or rows ("ESC [ n X", n = 1 without its number), for n
// below the screen's size.
void moves(Piece* table, int count, char final) {
  table[0] = Piece{};
  for (int n = 1; n < count; ++n) {
    table[n] = n == 1 ? piece("\033[%c", final) : piece("\033[%d%c", n, final);
  }
}

struct Pieces {
  Piece glyph[3][256];          // by Charset: UTF-8, Latin-1, ASCII
  bool blank[256];              // the glyph puts no ink on its cell
  Piece colors[256];            // both colours of an attribute: "ESC [ fg ; bg m"
  Piece fg_param[16];           // "30".."37", "90".."97"
  Piece bg_param[16];           // "40".."47", "100".."107"
  Piece row[kMaxTerminalRows];       // "ESC [ row ;"
  Piece column[kMaxTerminalColumns];  // "column H"
  Piece right[kMaxTerminalColumns];   // "ESC [ n C"
  Piece left[kMaxTerminalColumns];    // "ESC [ n D", or backspaces
  Piece down[kMaxTerminalRows];       // "ESC [ n B", or "ESC D"
  Piece feeds[kMaxTerminalRows];      // the same, with line feeds where they are shorter
  Piece up[kMaxTerminalRows];         // "ESC [ n A", or "ESC M"
  Piece reset;                        // "ESC [ 0 m": the terminal's own colours, no reverse
  Piece delete_character;             // "ESC [ P": the rest of the line moves one cell left
  Piece zero, seven, no_reverse;      // the SGR parameters "0", "7" and "27"

  Pieces() {
    for (int b = 0; b < 256; ++b) {
      const char32_t u = cp850_to_unicode[b];
      for (Charset c : {Charset::kUtf8, Charset::kLatin1, Charset::kAscii}) {
        Piece& g = glyph[static_cast<int>(c)][b];
        g.size = static_cast<uint8_t>(encode_char(u, c, g.bytes));
      }
      blank[b] = u == U' ' || u == U'\u00A0';
    }
    for (int a = 0; a < 256; ++a)
      colors[a] = piece("\033[%d;%dm", sgr_foreground(a & 0xF), sgr_background(a >> 4));
    for (int c = 0; c < 16; ++c) {
      fg_param[c] = piece("%d", sgr_foreground(c));
      bg_param[c] = piece("%d", sgr_background(c));
    }
    for (int y = 0; y < kMaxTerminalRows; ++y) row[y] = piece("\033[%d;", y + 1);
    for (int x = 0; x < kMaxTerminalColumns; ++x) column[x] = piece("%dH", x + 1);
    moves(right, kMaxTerminalColumns, 'C');
    moves(left, kMaxTerminalColumns, 'D');
    moves(down, kMaxTerminalRows, 'B');
    moves(up, kMaxTerminalRows, 'A');
    // Shorter forms of the smallest moves, plain VT100: backspace, index
    // (down, keeping the column) and reverse index (up). The picture never asks
    // them to leave the screen, where they would scroll it.
    left[1] = piece("\b");
    left[2] = piece("\b\b");
    left[3] = piece("\b\b\b");
    down[1] = piece("\033D");
    up[1] = piece("\033M");
    // Where the terminal adds no carriage return to a line feed, line feeds
    // are the shortest moves down: one byte a row, against four for CSI n B.
    for (int n = 0; n < kMaxTerminalRows; ++n) feeds[n] = down[n];
    feeds[1] = piece("\n");
    feeds[2] = piece("\n\n");
    feeds[3] = piece("\n\n\n");
    reset = piece("\033[0m");
    delete_character = piece("\033[P");
    zero = piece("0");
    seven = piece("7");
    no_reverse = piece("27");
  }
};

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

// A colour as the encoder tracks it: a console colour 0..15, the terminal's
// own (kDefaultColor), or a colour of the plane (indexed_color, rgb_color: all
// above 0xFFFFFF), so that equal numbers are equal colours.
using Color = int32_t;
constexpr Color kDefaultColor = 16;  // the terminal's own colour, as "ESC [ 0 m" leaves it
constexpr Color kUnknown = -1;

// What a cell shows: its glyph where it shows ink (else a blank) and its
// colours, the plane's where the frame has one.
struct Look {
  bool ink;
  uint8_t glyph;
  Color fg, bg;
};

inline Look look_of(const Pieces& p, const ConsoleFrame& frame, size_t n) {
  const int a = frame.attributes[n] & 0xFF;  // the upper byte shows nothing
  Color fg = a & 0xF, bg = a >> 4;
  if (frame.has_plane()) {
    const PlaneColors& c = frame.plane[n];
    if (c.foreground != kNoPlaneColor) fg = static_cast<Color>(c.foreground);
    if (c.background != kNoPlaneColor) bg = static_cast<Color>(c.background);
  }
  const uint8_t g = frame.glyphs[n];
  const bool ink = !p.blank[g] && fg != bg;
  return Look{ink, ink ? g : uint8_t{' '}, fg, bg};
}

// The terminal as the bytes written so far leave it.
struct Pen {
  int x = kUnknown, y = kUnknown;      // the cursor's cell
  Color fg = kUnknown, bg = kUnknown;  // the colours set, or kDefaultColor
  int reverse = kUnknown;              // reverse video (SGR 7) on: 1, off: 0

  // The colours text shows in: reverse video swaps them.
  Color shown_fg() const { return reverse == 1 ? bg : reverse == 0 ? fg : kUnknown; }
  Color shown_bg() const { return reverse == 1 ? fg : reverse == 0 ? bg : kUnknown; }
};

// A cell to write: where, its glyph and the colours that show.
struct Target {
  int16_t x, y;
  uint8_t glyph;
  bool ink;
  Color fg, bg;
};

Target target_of(const Pieces& p, const ConsoleFrame& next, int x, int y) {
  const Look l = look_of(p, next, static_cast<size_t>(x + next.columns() * y));
  return Target{static_cast<int16_t>(x), static_cast<int16_t>(y), l.glyph, l.ink, l.fg, l.bg};
}

// The decimal digits of v, 0..255.
constexpr int digits(uint32_t v) {
  return v >= 100 ? 3 : v >= 10 ? 2 : 1;
}

inline char* put_decimal(char* at, uint32_t v) {
  if (v >= 100) *at++ = static_cast<char>('0' + v / 100);
  if (v >= 10) *at++ = static_cast<char>('0' + v / 10 % 10);
  *at++ = static_cast<char>('0' + v % 10);
  return at;
}

// The length of the SGR parameter that sets color as the foreground or the
// background, with the ';' after it: "31;" / "104;", "38;5;N;", "48;2;R;G;B;".
inline int param_size(const Pieces& p, Color color, bool background) {
  if (color < kDefaultColor) return (background ? p.bg_param : p.fg_param)[color].size + 1;
  const auto c = static_cast<uint32_t>(color);
  if (is_indexed_color(c)) return 6 + digits(c & 0xFF);
  return 8 + digits(c >> 16 & 0xFF) + digits(c >> 8 & 0xFF) + digits(c & 0xFF);
}

inline char* put_param(char* at, const Piece& text) {
  std::memcpy(at, text.bytes, text.size);
  at += text.size;
  *at++ = ';';
  return at;
}

inline char* put_color_param(char* at, const Pieces& p, Color color, bool background) {
  if (color < kDefaultColor) return put_param(at, (background ? p.bg_param : p.fg_param)[color]);
  const auto c = static_cast<uint32_t>(color);
  *at++ = background ? '4' : '3';
  *at++ = '8';
  *at++ = ';';
  if (is_indexed_color(c)) {
    *at++ = '5';
    *at++ = ';';
    at = put_decimal(at, c & 0xFF);
  } else {
    *at++ = '2';
    *at++ = ';';
    at = put_decimal(at, c >> 16 & 0xFF);
    *at++ = ';';
    at = put_decimal(at, c >> 8 & 0xFF);
    *at++ = ';';
    at = put_decimal(at, c & 0xFF);
  }
  *at++ = ';';
  return at;
}

// The SGR that makes the pen show a target's colours: what it sets, and its
// size in bytes (0 when nothing changes). Its bytes are written only for the
// change chosen.
struct ColorChange {
  int size = 0;
  Color fg = 0, bg = 0;      // the pen's colours after it
  int8_t reverse = 0;        // and its reverse video
  bool reset = false;        // starts with "0" (the pen was unknown)
  bool reverse_param = false;  // has "7" or "27"
  bool set_fg = false, set_bg = false;
};

// The shortest SGR that makes the pen show t: its background, and its
// foreground where the glyph shows ink. Reverse video (SGR 7 / 27) is chosen
// where it saves bytes: a cell in (a on b) after one in (b on a) costs one
// number instead of two.
ColorChange color_change(const Pieces& p, const Pen& pen, const Target& t) {
  ColorChange best;
  if (pen.shown_bg() == t.bg && (!t.ink || pen.shown_fg() == t.fg)) return best;
  best.size = 1000;
  for (int reverse = 0; reverse < 2; ++reverse) {
    ColorChange trial;
    int size = 2;  // "ESC [" and "m" for the last ';'
    Color fg = pen.fg, bg = pen.bg;
    if (pen.reverse == kUnknown) {  // reset first
      trial.reset = true;
      size += 2;
      fg = bg = kDefaultColor;
      if (reverse == 1) {
        trial.reverse_param = true;
        size += 2;
      }
    } else if (pen.reverse != reverse) {
      trial.reverse_param = true;
      size += reverse == 1 ? 2 : 3;
    }
    // Under reverse video the foreground colour fills the cell and the
    // background colour draws the glyph.
    const Color want_fg = reverse == 1 ? t.bg : (t.ink ? t.fg : fg);
    const Color want_bg = reverse == 1 ? (t.ink ? t.fg : bg) : t.bg;
    // rxvt-unicode shows reverse video of two equal colours as its own
    // foreground and background instead: never asked of it.
    if (reverse == 1 && want_fg == want_bg) continue;
    if (want_fg != fg) {
      trial.set_fg = true;
      size += param_size(p, want_fg, false);
    }
    if (want_bg != bg) {
      trial.set_bg = true;
      size += param_size(p, want_bg, true);
    }
    trial.size = size;
    trial.fg = want_fg;
    trial.bg = want_bg;
    trial.reverse = static_cast<int8_t>(reverse);
    if (trial.size < best.size || (trial.size == best.size && reverse == pen.reverse)) best = trial;
  }
  return best;
}

char* put_color_change(const Pieces& p, char* at, const ColorChange& c, Pen& pen) {
  if (c.size == 0) return at;
  *at++ = '\033';
  *at++ = '[';
  if (c.reset) at = put_param(at, p.zero);
  if (c.reverse_param) at = put_param(at, c.reverse == 1 ? p.seven : p.no_reverse);
  if (c.set_fg) at = put_color_param(at, p, c.fg, false);
  if (c.set_bg) at = put_color_param(at, p, c.bg, true);
  at[-1] = 'm';
  pen.fg = c.fg;
  pen.bg = c.bg;
  pen.reverse = c.reverse;
  return at;
}

enum class MoveKind { kNone, kRewrite, kRelative, kAbsolute };

struct Move {
  MoveKind kind = MoveKind::kNone;
  int size = 0;
  bool carriage_return = false;  // first to column 0
  const Piece* vertical = nullptr;
  const Piece* horizontal = nullptr;
};

// What the frame's cells are while it is written: which are still to write.
struct Frame {
  const ConsoleFrame& next;
  int columns;                 // cells drawn per row
  int stride;                  // cells per row of the frame: cell (x, y) is x + stride y
  int left, top;               // the terminal cell (0-based) of the picture's top-left cell
  const Piece* glyph;          // the glyphs in the terminal's character set
  const Piece* down;           // the moves down: line feeds where they move straight down
  int32_t* pending;            // per cell: index of the target still to write there, or -1
};

// The bytes that rewrite cells from..to-1 of row y with the pen's colours (their
// look on screen is already right), or 0 when one of them would need other
// colours or is still to be written.
int rewrite_cost(const Pieces& p, const Frame& f, int y, int from, int to, const Pen& pen) {
  int bytes = 0;
  for (int x = from; x < to; ++x) {
    const int n = x + f.stride * y;
    if (f.pending[n] >= 0) return 0;
    const Look l = look_of(p, f.next, static_cast<size_t>(n));
    if (l.bg != pen.shown_bg()) return 0;
    if (l.ink) {
      if (l.fg != pen.shown_fg()) return 0;
      bytes += f.glyph[l.glyph].size;
    } else {
      bytes += 1;
    }
  }
  return bytes;
}

// The cheapest way from the pen to cell (x, y). A search that has found a
// cost of limit already learns only that this one is no cheaper.
Move plan_move(const Pieces& p, const Frame& f, const Pen& pen, int x, int y, int limit = 1 << 30) {
  Move best;
  best.kind = MoveKind::kAbsolute;
  best.size = p.row[y + f.top].size + p.column[x + f.left].size;
  if (pen.y == y && pen.x == x) return Move{};
  if (pen.y == kUnknown) return best;
  const Piece* vertical = pen.y == y ? nullptr : pen.y < y ? &f.down[y - pen.y] : &p.up[pen.y - y];
  const int vertical_size = vertical != nullptr ? vertical->size : 0;
  if (vertical_size >= limit) return best;
  const auto consider = [&](bool cr, const Piece* horizontal) {
    const int size = (cr ? 1 : 0) + vertical_size + horizontal->size;
    if (size < best.size) best = Move{MoveKind::kRelative, size, cr, vertical, horizontal};
  };
  if (pen.x != kUnknown) consider(false, pen.x < x ? &p.right[x - pen.x] : &p.left[pen.x - x]);
  if (x < pen.x || pen.x == kUnknown) consider(true, &p.right[x + f.left]);
  if (pen.y == y && pen.x != kUnknown && pen.x < x && x - pen.x < best.size && x - pen.x < limit) {
    const int rewrite = rewrite_cost(p, f, y, pen.x, x, pen);
    if (rewrite > 0 && rewrite < best.size) best = Move{MoveKind::kRewrite, rewrite};
  }
  return best;
}

char* put_move(const Pieces& p, const Frame& f, const Move& m, Pen& pen, int x, int y, char* at) {
  switch (m.kind) {
    case MoveKind::kNone:
      break;
    case MoveKind::kRewrite:
      for (int k = pen.x; k < x; ++k) {
        const Look l = look_of(p, f.next, static_cast<size_t>(k + f.stride * y));
        if (l.ink) {
          at = put(at, f.glyph[l.glyph]);
        } else {
          *at++ = ' ';
        }
      }
      break;
    case MoveKind::kRelative:
      if (m.carriage_return) *at++ = '\r';
      if (m.vertical != nullptr) at = put(at, *m.vertical);
      if (m.horizontal != nullptr) at = put(at, *m.horizontal);
      break;
    case MoveKind::kAbsolute:
      at = put(at, p.row[y + f.top]);
      at = put(at, p.column[x + f.left]);
      break;
  }
  pen.x = x;
  pen.y = y;
  return at;
}

char* put_cell(const Pieces& p, const Frame& f, const Target& t, const ColorChange& c, Pen& pen,
               char* at) {
  at = put_color_change(p, at, c, pen);
  if (t.ink) {
    at = put(at, f.glyph[t.glyph]);
  } else {
    *at++ = ' ';
  }
  // With autowrap off the cursor stays on the last column after it.
  pen.x = t.x + 1 < f.columns ? t.x + 1 : kUnknown;
  return at;
}

// Deletes the character at cell x of row y: the rest of the terminal's line
// moves one cell left and a blank enters at its end. Where the line goes on
// past the picture, that blank must be in the terminal's own colours, so the
// pen is reset first; otherwise it is the picture's last cell, written anew.
char* shift_row_left(const Pieces& p, const Frame& f, int x, int y, bool line_goes_on, Pen& pen,
                     char* at) {
  at = put_move(p, f, plan_move(p, f, pen, x, y), pen, x, y, at);
  if (line_goes_on && (pen.bg != kDefaultColor || pen.reverse != 0)) {
    at = put(at, p.reset);
    pen.fg = pen.bg = kDefaultColor;
    pen.reverse = 0;
  }
  return put(at, p.delete_character);
}

// How far to each side of the cursor the next cell is looked for, on its row
// and the rows above and below: enough to follow a stroke down the screen.
constexpr int kNear = 4;

// A number for what cell n of frame shows: equal numbers, equal looks (a
// blank shows only its background; colours are below 2^26).
inline uint64_t look_key(const Pieces& p, const ConsoleFrame& frame, size_t n) {
  const Look l = look_of(p, frame, n);
  const auto bg = static_cast<uint64_t>(l.bg);
  return l.ink ? uint64_t{1} << 62 | uint64_t{l.glyph} << 52 | static_cast<uint64_t>(l.fg) << 26 | bg
               : bg;
}

// Whether cells from..from+count-1 of two frames are byte for byte the same,
// colour plane included.
inline bool same_cells(const ConsoleFrame& a, const ConsoleFrame& b, size_t from, size_t count) {
  return std::memcmp(a.glyphs.data() + from, b.glyphs.data() + from, count) == 0 &&
         std::memcmp(a.attributes.data() + from, b.attributes.data() + from,
                     sizeof a.attributes[0] * count) == 0 &&
         a.has_plane() == b.has_plane() &&
         (!a.has_plane() || std::equal(a.plane.begin() + static_cast<ptrdiff_t>(from),
                                       a.plane.begin() + static_cast<ptrdiff_t>(from + count),
                                       b.plane.begin() + static_cast<ptrdiff_t>(from)));
}

// A cell takes at most a move (no more than an explicit position, "ESC [ 512 ;
// 1024 H"), a colour change ("ESC [ 0;7;38;2;255;255;255;48;2;255;255;255 m"
// with the plane, "ESC [ 0;7;97;107 m" without) and a 3-byte glyph; a row
// shift at most a position, a reset and a delete-character; and the last
// piece copied may run a whole piece past its bytes. A frame has no more rows
// than cells, so kEncodeBytesPerCell a cell and 64 more always hold it.
static_assert(kEncodeBytesPerCell >= (11 + 40 + 3) + (11 + 4 + 3) && 64 >= sizeof(Piece));

}  // namespace

// The encoder's prepared pieces and its working space for one frame.
struct AnsiEncoder::State {
  Pieces pieces;
  std::vector<Target> targets;     // the cells to write, in reading order
  std::vector<int32_t> pending;    // per frame cell: index of its target still to write, or -1
  std::vector<int32_t> after;      // the targets still to write as a list linked through
  std::vector<int32_t> before;     //   their indices (count ends it)
  std::vector<uint64_t> was, now;  // one row's looks, before and after

  // Sizes the working space for a frame of size cells, rows of columns.
  void reserve(int cells, int columns) {
    const size_t n = static_cast<size_t>(cells);
    if (targets.size() < n) {
      targets.resize(n);
      pending.resize(n);
      after.resize(n + 1);
      before.resize(n + 1);
    }
    if (was.size() < static_cast<size_t>(columns)) {
      was.resize(static_cast<size_t>(columns));
      now.resize(static_cast<size_t>(columns));
    }
  }

  // The first phase: what to write, row by row. The picture scrolls left:
  // where a row, from its first change on, shows what it showed one cell
  // further right, the terminal moves that part of the row (delete-character,
  // written here) and only the cells that then differ are written, the last
  // cell always. Returns the count of targets.
  int plan_rows(const ConsoleFrame* previous, Frame& f, const EncodeArea& area, Pen& pen,
                char*& at);

  // The second phase: the targets in the order that costs fewest bytes,
  // chosen greedily: of the next few still to write (in reading order), the
  // one that is cheapest to reach and colour from where the pen is.
  void write_greedily(Frame& f, const EncodeArea& area, int count, Pen& pen, char*& at);
};

int AnsiEncoder::State::plan_rows(const ConsoleFrame* previous, Frame& f, const EncodeArea& area,
                                  Pen& pen, char*& at) {
  const Pieces& p = pieces;
  const ConsoleFrame& next = f.next;
  int count = 0;
  for (int y = 0; y < area.rows; ++y) {
    const int row_start = f.stride * y;
    if (previous == nullptr) {
      for (int x = 0; x < area.columns; ++x) {
        f.pending[row_start + x] = count;
        targets[count++] = target_of(p, next, x, y);
      }
      continue;
    }
    if (same_cells(*previous, next, static_cast<size_t>(row_start),
                   static_cast<size_t>(area.columns)))
      continue;  // byte for byte the same
    for (int x = 0; x < area.columns; ++x) {
      const int n = row_start + x;
      was[x] = look_key(p, *previous, static_cast<size_t>(n));
      now[x] = look_key(p, next, static_cast<size_t>(n));
    }
    int first = 0;
    while (first < area.columns && was[first] == now[first])
      ++first;
    if (first == area.columns) continue;
    int as_is = 0, moved = 1;  // cells to write either way
    for (int x = first; x < area.columns; ++x) {
      as_is += was[x] != now[x];
      if (x + 1 < area.columns) moved += was[x + 1] != now[x];
    }
    // A shift costs about as much as writing two cells.
    const bool shift = area.columns > 1 && moved + 2 < as_is;
    if (shift) at = shift_row_left(p, f, first, y, area.line_width > area.columns, pen, at);
    for (int x = first; x < area.columns; ++x) {
      const bool differs = shift ? x + 1 == area.columns ||
                                       was[x + 1] != now[x]
                                 : was[x] != now[x];
      if (!differs) continue;
      f.pending[row_start + x] = count;
      targets[count++] = target_of(p, next, x, y);
    }
  }
  return count;
}

void AnsiEncoder::State::write_greedily(Frame& f, const EncodeArea& area, int count, Pen& pen,
                                        char*& at) {
  const Pieces& p = pieces;
  for (int i = 0; i <= count; ++i) {
    after[i] = i + 1;
    before[i] = i - 1;
  }
  int head = 0;
  while (head < count) {
    int best = -1, best_cost = 1 << 30;
    Move best_move;
    ColorChange best_color;  // moves leave the colours alone: what it costs now holds then
    const auto consider = [&](int i) {
      const Target& t = targets[i];
      const Move m = plan_move(p, f, pen, t.x, t.y, best_cost);
      if (m.size >= best_cost) return;
      const ColorChange c = color_change(p, pen, t);
      if (m.size + c.size < best_cost) {
        best = i;
        best_cost = m.size + c.size;
        best_move = m;
        best_color = c;
      }
    };
    // The candidates: the first cell still to write, in reading order, and
    // those around the cursor on its row and the rows above and below.
    consider(head);
    if (pen.y != kUnknown) {
      const int px = pen.x == kUnknown ? area.columns - 1 : pen.x;
      for (int y = pen.y - 1; y <= pen.y + 1 && best_cost > 0; ++y) {
        if (y < 0 || y >= area.rows) continue;
        for (int x = px - kNear; x <= px + kNear && best_cost > 0; ++x) {
          if (x < 0 || x >= area.columns) continue;
          const int i = f.pending[x + f.stride * y];
          if (i >= 0 && i != head) consider(i);
        }
      }
    }
    const Target& t = targets[best];
    at = put_move(p, f, best_move, pen, t.x, t.y, at);
    at = put_cell(p, f, t, best_color, pen, at);
    f.pending[t.x + f.stride * t.y] = -1;
    const size_t b = static_cast<size_t>(best);
    if (best == head) {
      head = after[b];
    } else {
      after[static_cast<size_t>(before[b])] = after[b];
    }
    before[static_cast<size_t>(after[b])] = before[b];
  }
}

std::string ansi_colors(uint16_t attribute) {
  const int a = attribute & 0xFF;
  const Piece p = piece("\033[%d;%dm", sgr_foreground(a & 0xF), sgr_background(a >> 4));
  return std::string(p.bytes, p.size);
}

AnsiEncoder::AnsiEncoder() : state_(std::make_unique<State>()) {}
AnsiEncoder::~AnsiEncoder() = default;

size_t AnsiEncoder::encode(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
                           char* out) {
  assert(previous == nullptr || previous->size() == next.size());
  assert(area.columns <= next.columns() && area.rows <= next.rows());
  State& s = *state_;
  s.reserve(next.cells(), next.columns());
  const Pieces& p = s.pieces;
  Frame f{next,
          area.columns,
          next.columns(),
          area.left,
          area.top,
          p.glyph[static_cast<int>(area.charset)],
          area.newline_moves_down ? p.feeds : p.down,
          s.pending.data()};
  std::fill(s.pending.begin(), s.pending.begin() + next.cells(), -1);
  char* at = out;
  Pen pen;
  const int count = s.plan_rows(previous, f, area, pen, at);
  s.write_greedily(f, area, count, pen, at);
  return static_cast<size_t>(at - out);
}

void AnsiEncoder::encode(const ConsoleFrame* previous, const ConsoleFrame& next, EncodeArea area,
                         std::string& out) {
  std::string bytes(encode_buffer_size(next.size()), '\0');
  bytes.resize(encode(previous, next, area, bytes.data()));
  out += bytes;
}
