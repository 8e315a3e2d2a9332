#include "player/terminal/ansi_encoder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/cpu_clones.h"
#include "player/terminal/cp850.h"

namespace {

// Whether glyph puts ink on its cell: the blanks of code page 850 as the
// terminal shows them are 0x00, the space and the no-break space (0xFF).
constexpr bool is_drawn_glyph(uint8_t glyph) {
  return (glyph != 0x00) & (glyph != 0x20) & (glyph != 0xFF);
}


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
  Piece delete_characters[4];         // "ESC [ P", "ESC [ n P": the rest of the line moves n left
  Piece zero, seven, no_reverse;      // the SGR parameters "0", "7" and "27"
  // The sizes of the moves alone, which the search for the cheapest reads
  // many times a cell: a few kilobytes that stay in the nearest cache.
  uint8_t column_size[kMaxTerminalColumns], right_size[kMaxTerminalColumns],
      left_size[kMaxTerminalColumns];
  uint8_t row_size[kMaxTerminalRows], down_size[kMaxTerminalRows], feeds_size[kMaxTerminalRows],
      up_size[kMaxTerminalRows];

  Pieces() {
    for (int b = 0; b < 256; ++b) {
      const char32_t u = cp850_to_unicode[b];
      for (Charset c : {Charset::kUtf8, Charset::kLatin1, Charset::kAscii}) {
        Piece& g = glyph[static_cast<int>(c)][b];
        g.size = static_cast<uint8_t>(encode_char(u, c, g.bytes));
      }
      blank[b] = u == U' ' || u == U'\u00A0';
      assert(blank[b] == !is_drawn_glyph(static_cast<uint8_t>(b)));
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
    delete_characters[1] = piece("\033[P");
    for (int n = 2; n < 4; ++n) delete_characters[n] = piece("\033[%dP", n);
    zero = piece("0");
    seven = piece("7");
    no_reverse = piece("27");
    for (int n = 0; n < kMaxTerminalColumns; ++n) {
      column_size[n] = column[n].size;
      right_size[n] = right[n].size;
      left_size[n] = left[n].size;
    }
    for (int n = 0; n < kMaxTerminalRows; ++n) {
      row_size[n] = row[n].size;
      down_size[n] = down[n].size;
      feeds_size[n] = feeds[n].size;
      up_size[n] = up[n].size;
    }
  }
};

inline char* put(char* at, const Piece& p) {
  std::memcpy(at, p.bytes, sizeof p.bytes);  // fixed size: a few stores; only size bytes count
  return at + p.size;
}

// A colour as the encoder tracks it: a console colour 0..15, the terminal's
// own (kDefaultColor), or a colour of the plane (indexed_color, rgb_color: all
// above 0xFFFFFF), so that equal numbers are equal colours.
using Color = int32_t;
constexpr Color kDefaultColor = 16;  // the terminal's own colour, as "ESC [ 0 m" leaves it
constexpr Color kUnknown = -1;

// What a cell shows: its glyph where it shows ink (else a blank) and its
// colours, the plane's where the frame has one. A glyph that puts ink on it
// shows its foreground; a blank, or a glyph drawn in its own background
// colour, shows the background alone, whatever the foreground.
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

// The SGR that makes the pen show a target's colours: the pen's colours and
// reverse video after it, and its size in bytes (0 when nothing changes).
// Its bytes are written only for the change chosen. (16 bytes: handed back
// in registers, as the search weighs several a cell.)
struct ColorChange {
  Color fg = 0, bg = 0;
  int size = 0;
  int reverse = 0;
};

// The shortest SGR that makes the pen show t: its background, and its
// foreground where the glyph shows ink. Reverse video (SGR 7 / 27) is chosen
// where it saves bytes: a cell in (a on b) after one in (b on a) costs one
// number instead of two; at equal sizes the pen keeps its reverse video.
ColorChange color_change(const Pieces& p, const Pen& pen, const Target& t) {
  if (pen.shown_bg() == t.bg && (!t.ink || pen.shown_fg() == t.fg)) return ColorChange{};
  const bool reset = pen.reverse == kUnknown;  // "0" first
  const Color fg = reset ? kDefaultColor : pen.fg, bg = reset ? kDefaultColor : pen.bg;
  // "ESC [" and "m" for the last ';', a reset or a change of reverse video,
  // and the colours that change.
  const Color plain_fg = t.ink ? t.fg : fg;
  const int plain = 2 + (reset ? 2 : pen.reverse == 1 ? 3 : 0) +
                    (plain_fg != fg ? param_size(p, plain_fg, false) : 0) +
                    (t.bg != bg ? param_size(p, t.bg, true) : 0);
  // Under reverse video the foreground colour fills the cell and the
  // background colour draws the glyph. rxvt-unicode shows reverse video of
  // two equal colours as its own foreground and background instead: never
  // asked of it.
  const Color reversed_bg = t.ink ? t.fg : bg;
  if (reversed_bg == t.bg) return ColorChange{plain_fg, t.bg, plain, 0};
  const int reversed = 2 + (reset ? 4 : pen.reverse == 0 ? 2 : 0) +
                       (t.bg != fg ? param_size(p, t.bg, false) : 0) +
                       (reversed_bg != bg ? param_size(p, reversed_bg, true) : 0);
  if (reversed < plain || (reversed == plain && pen.reverse == 1))
    return ColorChange{t.bg, reversed_bg, reversed, 1};
  return ColorChange{plain_fg, t.bg, plain, 0};
}

char* put_color_change(const Pieces& p, char* at, const ColorChange& c, Pen& pen) {
  if (c.size == 0) return at;
  const bool reset = pen.reverse == kUnknown;
  const Color fg = reset ? kDefaultColor : pen.fg, bg = reset ? kDefaultColor : pen.bg;
  *at++ = '\033';
  *at++ = '[';
  if (reset) {
    at = put_param(at, p.zero);
    if (c.reverse == 1) at = put_param(at, p.seven);
  } else if (pen.reverse != c.reverse) {
    at = put_param(at, c.reverse == 1 ? p.seven : p.no_reverse);
  }
  if (c.fg != fg) at = put_color_param(at, p, c.fg, false);
  if (c.bg != bg) at = put_color_param(at, p, c.bg, true);
  at[-1] = 'm';
  pen.fg = c.fg;
  pen.bg = c.bg;
  pen.reverse = c.reverse;
  return at;
}

enum class MoveKind : uint8_t { kNone, kRewrite, kRelative, kAbsolute };

// A move, small enough to be handed back in registers: the search weighs
// several a cell.
struct Move {
  MoveKind kind = MoveKind::kNone;
  bool carriage_return = false;  // first to column 0
  int16_t size = 0;
  int16_t vertical = 0;    // rows down (up where negative)
  int16_t horizontal = 0;  // columns right (left where negative)
};

// What the frame's cells are while it is written: which are still to write.
struct Frame {
  const ConsoleFrame& next;
  int columns;                 // cells drawn per row
  int stride;                  // cells per row of the frame: cell (x, y) is x + stride y
  int left, top;               // the terminal cell (0-based) of the picture's top-left cell
  const Piece* glyph;          // the glyphs in the terminal's character set
  const Piece* down;           // the moves down: line feeds where they move straight down
  const uint8_t* down_size;    // their sizes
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
// cost of limit already learns only that this one is no cheaper (a move of
// at least limit bytes).
Move plan_move(const Pieces& p, const Frame& f, const Pen& pen, int x, int y, int limit = 1 << 30) {
  Move best;
  best.kind = MoveKind::kAbsolute;
  best.size = p.row_size[y + f.top] + p.column_size[x + f.left];
  if (pen.y == y && pen.x == x) return Move{};
  if (pen.y == kUnknown) return best;
  const auto vertical = static_cast<int16_t>(y - pen.y);
  const int vertical_size = pen.y == y  ? 0
                            : pen.y < y ? f.down_size[y - pen.y]
                                        : p.up_size[pen.y - y];
  // Any move takes the vertical part and a byte to change the column, or an
  // explicit position of at least 6 bytes ("ESC [ 1 ; 1 H").
  if (std::min(6, vertical_size + (x != pen.x ? 1 : 0)) >= limit) return best;
  const auto consider = [&](bool cr, int horizontal, int horizontal_size) {
    const int size = (cr ? 1 : 0) + vertical_size + horizontal_size;
    if (size < best.size)
      best = Move{MoveKind::kRelative, cr, static_cast<int16_t>(size), vertical,
                  static_cast<int16_t>(horizontal)};
  };
  if (pen.x != kUnknown) {
    if (pen.x < x)
      consider(false, x - pen.x, p.right_size[x - pen.x]);
    else
      consider(false, x - pen.x, p.left_size[pen.x - x]);
  }
  if (x < pen.x || pen.x == kUnknown) consider(true, x + f.left, p.right_size[x + f.left]);
  if (pen.y == y && pen.x != kUnknown && pen.x < x && x - pen.x < best.size && x - pen.x < limit) {
    const int rewrite = rewrite_cost(p, f, y, pen.x, x, pen);
    if (rewrite > 0 && rewrite < best.size)
      best = Move{MoveKind::kRewrite, false, static_cast<int16_t>(rewrite)};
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
      if (m.vertical != 0) at = put(at, m.vertical > 0 ? f.down[m.vertical] : p.up[-m.vertical]);
      if (m.horizontal != 0)
        at = put(at, m.horizontal > 0 ? p.right[m.horizontal] : p.left[-m.horizontal]);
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

// The most cells a row is moved left at once: a present that comes late
// shows the picture scrolled by as many columns as entered meanwhile.
constexpr int kMaxShift = 3;

// Deletes by characters (1 to kMaxShift) at cell x of row y: the rest of the
// terminal's line moves that many cells left and blanks enter at its end.
// Where the line goes on past the picture, those blanks must be in the
// terminal's own colours, so the pen is reset first; otherwise they are the
// picture's last cells, written anew.
char* shift_row_left(const Pieces& p, const Frame& f, int x, int y, int by, bool line_goes_on,
                     Pen& pen, char* at) {
  at = put_move(p, f, plan_move(p, f, pen, x, y), pen, x, y, at);
  if (line_goes_on && (pen.bg != kDefaultColor || pen.reverse != 0)) {
    at = put(at, p.reset);
    pen.fg = pen.bg = kDefaultColor;
    pen.reverse = 0;
  }
  return put(at, p.delete_characters[by]);
}

// How far to each side of the cursor the next cell is looked for, on its row
// and the rows above and below: enough to follow a stroke down the screen.
constexpr int kNear = 4;

// 64-bit words for a row of bits of columns cells, and one more, so that
// bits_from may read a word past the last.
constexpr int bit_words(int columns) {
  return (columns + 63) / 64 + 1;
}

// Bits from..from+width-1 (width at most 64 - 1) of a row of bits.
inline uint64_t bits_from(const uint64_t* row, int from, int width) {
  const int word = from >> 6, shift = from & 63;
  uint64_t v = row[word] >> shift;
  if (shift != 0) v |= row[word + 1] << (64 - shift);
  return v & ((uint64_t{1} << width) - 1);
}

// A number for what a cell shows: equal numbers, equal looks (a blank shows
// only its background; colours are below 2^26).
inline uint64_t look_key(bool ink, uint8_t glyph, Color fg, Color bg) {
  return ink ? uint64_t{1} << 62 | uint64_t{glyph} << 52 | static_cast<uint64_t>(fg) << 26 |
                   static_cast<uint64_t>(bg)
             : static_cast<uint64_t>(bg);
}

// The look keys of count cells without a colour plane: as look_key, in
// arithmetic the compiler can do for many cells at once.
PLUMATIDE_CPU_CLONES void looks_without_plane(const uint8_t* glyphs, const uint16_t* attributes,
                                              int count, uint64_t* keys) {
  for (int x = 0; x < count; ++x) {
    const uint64_t a = attributes[x] & 0xFFu;
    const uint64_t g = glyphs[x];
    const uint64_t fg = a & 0xF, bg = a >> 4;
    const bool ink = is_drawn_glyph(static_cast<uint8_t>(g)) & (fg != bg);
    keys[x] = ink ? uint64_t{1} << 62 | g << 52 | fg << 26 | bg : bg;
  }
}

// The look keys of cells from..from+count-1 of frame, into keys. (Every
// changed row's cells are looked at twice a frame: the frame without a plane
// takes a loop of its own.)
void row_looks(const Pieces& p, const ConsoleFrame& frame, int from, int count, uint64_t* keys) {
  const uint8_t* glyphs = frame.glyphs.data() + from;
  const uint16_t* attributes = frame.attributes.data() + from;
  if (frame.has_plane()) {
    for (int x = 0; x < count; ++x) {
      const Look l = look_of(p, frame, static_cast<size_t>(from + x));
      keys[x] = look_key(l.ink, l.glyph, l.fg, l.bg);
    }
    return;
  }
  looks_without_plane(glyphs, attributes, count, keys);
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
// 1024 H"), a colour change ("ESC [ 0;7;97;107 m", or with the plane
// "ESC [ 0;7;38;2;255;255;255;48;2;255;255;255 m") and a 3-byte glyph; a row
// shift at most a position, a reset and a delete-character; and the last
// piece copied may run a whole piece past its bytes. A frame has no more rows
// than cells, so these bytes a cell and 64 more always hold it.
static_assert(kEncodeBytesPerCell >= (11 + 13 + 3) + (11 + 4 + 4) && 64 >= sizeof(Piece));
static_assert(kEncodeBytesPerPlaneCell >= (11 + 40 + 3) + (11 + 4 + 4));
// A band moved by margins takes at most both margins, a position, DECDC and
// the margins given back (10 + 12 + 11 + 4 + 3 + 3 bytes); its rows, two or
// more, take no delete-character, and have two cells or more each.
static_assert(2 * ((11 + 4 + 4) + 2 * (kEncodeBytesPerCell - (11 + 13 + 3) - (11 + 4 + 4))) >=
              10 + 12 + 11 + 4 + 3 + 3);

}  // namespace

// The encoder's prepared pieces and its working space for one frame.
struct AnsiEncoder::State {
  Pieces pieces;
  std::vector<Target> targets;     // the cells to write, in reading order
  std::vector<int32_t> pending;    // per frame cell: index of its target still to write, or -1
  std::vector<int32_t> after;      // the targets still to write as a list linked through
  std::vector<int32_t> before;     //   their indices (count ends it)
  std::vector<uint64_t> was, now;  // one row's looks, before and after
  std::vector<uint64_t> pending_bits;  // the targets still to write, bit_words a row

  // Sizes the working space for a frame of size cells, rows of columns.
  void reserve(int cells, int columns) {
    const size_t n = static_cast<size_t>(cells);
    if (targets.size() < n) {
      targets.resize(n);
      pending.resize(n);
      after.resize(n + 1);
      before.resize(n + 1);
    }
    const size_t bits = static_cast<size_t>(bit_words(columns)) *
                        static_cast<size_t>(columns > 0 ? cells / columns : 0);
    if (pending_bits.size() < bits) pending_bits.resize(bits);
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

  // Each cell's look in a row before and after, into was and now.
  void row_looks(const ConsoleFrame& previous, const ConsoleFrame& next, int row_start,
                 int columns);
  // Where the terminal has margins: the consecutive rows (two or more) that
  // cost fewest cells moved left together, rows band_top..band_end-1; left
  // as they are where no band pays for its margins.
  void choose_band(const ConsoleFrame& previous, const Frame& f, const EncodeArea& area,
                   int& band_top, int& band_end);
  char* scroll_band(const Frame& f, const EncodeArea& area, int band_top, int band_end, Pen& pen,
                    char* at);
};

void AnsiEncoder::State::row_looks(const ConsoleFrame& previous, const ConsoleFrame& next,
                                   int row_start, int columns) {
  ::row_looks(pieces, previous, row_start, columns, was.data());
  ::row_looks(pieces, next, row_start, columns, now.data());
}

void AnsiEncoder::State::choose_band(const ConsoleFrame& previous, const Frame& f,
                                     const EncodeArea& area, int& band_top, int& band_end) {
  const int columns = area.columns;
  // Gain of each row in the band, in cells: what the row costs on its own
  // (as it is, or moved by a delete-character at its first change) less
  // what it costs moved with the band from its first cell.
  int best = 0, best_top = 0, best_end = 0, sum = 0, top = 0;
  for (int y = 0; y < area.rows; ++y) {
    row_looks(previous, f.next, f.stride * y, columns);
    int first = 0;
    while (first < columns && was[first] == now[first])
      ++first;
    int alone = 0;
    if (first < columns) {
      int as_is = 0, moved = 1;
      for (int x = first; x < columns; ++x) {
        as_is += was[x] != now[x];
        if (x + 1 < columns) moved += was[x + 1] != now[x];
      }
      alone = moved + 2 < as_is ? moved + 2 : as_is;
    }
    int banded = 1;  // the last cell is always written
    for (int x = 0; x + 1 < columns; ++x)
      banded += was[x + 1] != now[x];
    // The largest sum of gains over consecutive rows.
    if (sum <= 0) {
      sum = 0;
      top = y;
    }
    sum += alone - banded;
    if (sum > best) {
      best = sum;
      best_top = top;
      best_end = y + 1;
    }
  }
  // Setting the margins, the move to the band and giving them back cost about
  // what four cells do (five with the left and right margins).
  const bool sides = area.left > 0 || area.columns < area.line_width;
  if (best_end - best_top < 2 || best <= (sides ? 5 : 4)) return;
  band_top = best_top;
  band_end = best_end;
}

// Moves rows band_top..band_end-1 of the picture one cell left: top and
// bottom margins around them (and left and right ones around the picture,
// where its lines go on past it), a column deleted at the left margin
// (DECDC: the cells right of it move left, a blank enters at the right
// margin), and the margins given back. Setting and giving back margins moves
// the cursor home.
char* AnsiEncoder::State::scroll_band(const Frame& f, const EncodeArea& area, int band_top,
                                      int band_end, Pen& pen, char* at) {
  const bool sides = area.left > 0 || area.columns < area.line_width;
  at += std::snprintf(at, 16, "\033[%d;%dr", f.top + band_top + 1, f.top + band_end);
  if (sides) at += std::snprintf(at, 16, "\033[%d;%ds", f.left + 1, f.left + area.columns);
  pen.x = pen.y = kUnknown;
  at = put_move(pieces, f, plan_move(pieces, f, pen, 0, band_top), pen, 0, band_top, at);
  std::memcpy(at, "\033['~\033[r", 7);
  at += 7;
  if (sides) {
    std::memcpy(at, "\033[s", 3);
    at += 3;
  }
  pen.x = pen.y = kUnknown;
  return at;
}

int AnsiEncoder::State::plan_rows(const ConsoleFrame* previous, Frame& f, const EncodeArea& area,
                                  Pen& pen, char*& at) {
  const Pieces& p = pieces;
  const ConsoleFrame& next = f.next;
  int count = 0;
  int band_top = 0, band_end = 0;  // rows the terminal moves left together
  if (previous != nullptr && area.scroll_by_margins && area.columns > 1) {
    choose_band(*previous, f, area, band_top, band_end);
    if (band_end > band_top) at = scroll_band(f, area, band_top, band_end, pen, at);
  }
  for (int y = 0; y < area.rows; ++y) {
    const int row_start = f.stride * y;
    if (previous == nullptr) {
      for (int x = 0; x < area.columns; ++x) {
        f.pending[row_start + x] = count;
        targets[count++] = target_of(p, next, x, y);
      }
      continue;
    }
    if (y >= band_top && y < band_end) {  // moved left already: what differs from that
      row_looks(*previous, next, row_start, area.columns);
      for (int x = 0; x < area.columns; ++x) {
        if (x + 1 < area.columns && was[x + 1] == now[x]) continue;
        f.pending[row_start + x] = count;
        targets[count++] = target_of(p, next, x, y);
      }
      continue;
    }
    if (same_cells(*previous, next, static_cast<size_t>(row_start),
                   static_cast<size_t>(area.columns)))
      continue;  // byte for byte the same
    row_looks(*previous, next, row_start, area.columns);
    int first = 0;
    while (first < area.columns && was[first] == now[first])
      ++first;
    if (first == area.columns) continue;
    int as_is = 0, moved = 1;  // cells to write either way
    for (int x = first; x < area.columns; ++x) {
      as_is += was[x] != now[x];
      if (x + 1 < area.columns) moved += was[x + 1] != now[x];
    }
    // Where a row moved by one is still far from right, it may have moved
    // further (presents were dropped while columns entered): the shift that
    // leaves fewest cells to write, the shortest where they tie.
    int by = 1;
    for (int k = 2; k <= kMaxShift && k < area.columns && moved * 2 > as_is; ++k) {
      int cells = k;
      for (int x = first; x + k < area.columns; ++x) cells += was[x + k] != now[x];
      if (cells < moved) {
        moved = cells;
        by = k;
      }
    }
    // A shift costs about as much as writing two cells.
    const bool shift = area.columns > 1 && moved + 2 < as_is;
    if (shift) at = shift_row_left(p, f, first, y, by, area.line_width > area.columns, pen, at);
    for (int x = first; x < area.columns; ++x) {
      const bool differs = shift ? x + by >= area.columns || was[x + by] != now[x]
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
  // The cells still to write as bits, a row at a time, so that the cells
  // near the cursor are found without looking at every one.
  const int words = bit_words(area.columns);
  std::fill_n(pending_bits.begin(), static_cast<size_t>(words) * static_cast<size_t>(area.rows),
              uint64_t{0});
  uint64_t* bits = pending_bits.data();
  const auto flip = [&](const Target& t) {
    bits[static_cast<size_t>(t.y * words + (t.x >> 6))] ^= uint64_t{1} << (t.x & 63);
  };
  for (int i = 0; i < count; ++i) flip(targets[i]);
  int head = 0;
  while (head < count) {
    int best = -1, best_cost = 1 << 30;
    Move best_move;
    ColorChange best_color;  // moves leave the colours alone: what it costs now holds then
    // Neighbours often share their colours: the change for the last colours
    // asked about is kept for the next candidate.
    ColorChange color;
    const Target* colored = nullptr;
    const auto consider = [&](int i) {
      const Target& t = targets[i];
      if (colored == nullptr || colored->ink != t.ink || colored->fg != t.fg ||
          colored->bg != t.bg) {
        color = color_change(p, pen, t);
        colored = &t;
      }
      if (color.size >= best_cost) return;
      const Move m = plan_move(p, f, pen, t.x, t.y, best_cost - color.size);
      if (m.size + color.size < best_cost) {
        best = i;
        best_cost = m.size + color.size;
        best_move = m;
        best_color = color;
      }
    };
    // The candidates: the first cell still to write, in reading order, and
    // those around the cursor on its row and the rows above and below, each
    // row from left to right.
    consider(head);
    if (pen.y != kUnknown) {
      const int px = pen.x == kUnknown ? area.columns - 1 : pen.x;
      const int from = std::max(0, px - kNear);
      const int width = std::min(area.columns - 1, px + kNear) - from + 1;
      for (int y = std::max(0, pen.y - 1); y <= std::min(area.rows - 1, pen.y + 1) && best_cost > 0;
           ++y) {
        for (uint64_t near = bits_from(bits + static_cast<size_t>(y * words), from, width);
             near != 0 && best_cost > 0; near &= near - 1) {
          const int x = from + std::countr_zero(near);
          const int i = f.pending[x + f.stride * y];
          if (i != head) consider(i);
        }
      }
    }
    const Target& t = targets[best];
    at = put_move(p, f, best_move, pen, t.x, t.y, at);
    at = put_cell(p, f, t, best_color, pen, at);
    f.pending[t.x + f.stride * t.y] = -1;
    flip(t);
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
          area.newline_moves_down ? p.feeds_size : p.down_size,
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
  std::string bytes(encode_buffer_size(next.size(), next.has_plane()), '\0');
  bytes.resize(encode(previous, next, area, bytes.data()));
  out += bytes;
}
