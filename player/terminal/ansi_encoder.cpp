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
  Piece delete_characters[4];         // "ESC [ P", "ESC [ n P": the rest of the line moves n left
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
    delete_characters[1] = piece("\033[P");
    for (int n = 2; n < 4; ++n) delete_characters[n] = piece("\033[%dP", n);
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

constexpr int kDefaultColor = 16;  // the terminal's own colour, as "ESC [ 0 m" leaves it
constexpr int kUnknown = -1;

// The terminal as the bytes written so far leave it.
struct Pen {
  int x = kUnknown, y = kUnknown;    // the cursor's cell
  int fg = kUnknown, bg = kUnknown;  // the colours set: 0..15 or kDefaultColor
  int reverse = kUnknown;            // reverse video (SGR 7) on: 1, off: 0

  // The colours text shows in: reverse video swaps them.
  int shown_fg() const { return reverse == 1 ? bg : reverse == 0 ? fg : kUnknown; }
  int shown_bg() const { return reverse == 1 ? fg : reverse == 0 ? bg : kUnknown; }
};

// A cell to write: where, its glyph and the colours that show.
struct Target {
  int16_t x, y;
  uint8_t glyph;
  bool ink;
  int8_t fg, bg;
};

Target target_of(const Pieces& p, const ConsoleFrame& next, int x, int y) {
  const size_t n = static_cast<size_t>(x + next.columns() * y);
  const int a = next.attributes[n] & 0xFF;  // the upper byte shows nothing
  const bool ink = shows_ink(p, next.glyphs[n], a);
  return Target{static_cast<int16_t>(x),
                static_cast<int16_t>(y),
                ink ? next.glyphs[n] : uint8_t{' '},
                ink,
                static_cast<int8_t>(a & 0xF),
                static_cast<int8_t>(a >> 4)};
}

// The SGR that makes the pen show a target's colours, as parameters.
struct ColorChange {
  char params[16];
  int size = 0;  // bytes of the whole SGR, 0 when nothing changes
  int fg = 0, bg = 0, reverse = 0;
};

inline char* param(char* at, const Piece& text) {
  std::memcpy(at, text.bytes, text.size);
  at += text.size;
  *at++ = ';';
  return at;
}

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
    char* q = trial.params;
    int fg = pen.fg, bg = pen.bg;
    if (pen.reverse == kUnknown) {  // reset first
      q = param(q, p.zero);
      fg = bg = kDefaultColor;
      if (reverse == 1) q = param(q, p.seven);
    } else if (pen.reverse != reverse) {
      q = param(q, reverse == 1 ? p.seven : p.no_reverse);
    }
    // Under reverse video the foreground colour fills the cell and the
    // background colour draws the glyph.
    const int want_fg = reverse == 1 ? t.bg : (t.ink ? t.fg : fg);
    const int want_bg = reverse == 1 ? (t.ink ? t.fg : bg) : t.bg;
    // rxvt-unicode shows reverse video of two equal colours as its own
    // foreground and background instead: never asked of it.
    if (reverse == 1 && want_fg == want_bg) continue;
    if (want_fg != fg) q = param(q, p.fg_param[want_fg]);
    if (want_bg != bg) q = param(q, p.bg_param[want_bg]);
    trial.size = static_cast<int>(q - trial.params) + 2;  // "ESC [" and "m" for the last ';'
    trial.fg = want_fg;
    trial.bg = want_bg;
    trial.reverse = reverse;
    if (trial.size < best.size || (trial.size == best.size && reverse == pen.reverse)) best = trial;
  }
  return best;
}

char* put_color_change(char* at, const ColorChange& c, Pen& pen) {
  if (c.size == 0) return at;
  *at++ = '\033';
  *at++ = '[';
  std::memcpy(at, c.params, static_cast<size_t>(c.size - 3));
  at += c.size - 3;
  *at++ = 'm';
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
    const uint8_t g = f.next.glyphs[n];
    const int a = f.next.attributes[n] & 0xFF;
    if ((a >> 4) != pen.shown_bg()) return 0;
    if (shows_ink(p, g, a)) {
      if ((a & 0xF) != pen.shown_fg()) return 0;
      bytes += f.glyph[g].size;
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
        const size_t n = static_cast<size_t>(k + f.stride * y);
        if (shows_ink(p, f.next.glyphs[n], f.next.attributes[n] & 0xFF)) {
          at = put(at, f.glyph[f.next.glyphs[n]]);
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

char* put_cell(const Frame& f, const Target& t, const ColorChange& c, Pen& pen, char* at) {
  at = put_color_change(at, c, pen);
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

// A number for what a cell shows: equal numbers, equal looks.
inline uint32_t look_key(const Pieces& p, uint8_t glyph, int attribute) {
  attribute &= 0xFF;
  return shows_ink(p, glyph, attribute) ? 0x10000u | glyph << 8 | static_cast<uint32_t>(attribute)
                                        : static_cast<uint32_t>(attribute & 0xF0);
}

// A cell takes at most a move (no more than an explicit position, "ESC [ 512 ;
// 1024 H"), a colour change ("ESC [ 0;7;97;107 m") and a 3-byte glyph; a row
// shift at most a position, a reset and a delete-character; and the last
// piece copied may run a whole piece past its bytes. A frame has no more rows
// than cells, so 48 bytes a cell and 64 more always hold it.
static_assert(48 >= (11 + 13 + 3) + (11 + 4 + 4) && 64 >= sizeof(Piece));
// A band moved by margins takes at most both margins, a position, DECDC and
// the margins given back (10 + 12 + 11 + 4 + 3 + 3 bytes); its rows, two or
// more, take no delete-character, and have two cells or more each.
static_assert(2 * ((11 + 4 + 4) + 2 * (48 - (11 + 13 + 3) - (11 + 4 + 4))) >=
              10 + 12 + 11 + 4 + 3 + 3);

}  // namespace

// The encoder's prepared pieces and its working space for one frame.
struct AnsiEncoder::State {
  Pieces pieces;
  std::vector<Target> targets;     // the cells to write, in reading order
  std::vector<int32_t> pending;    // per frame cell: index of its target still to write, or -1
  std::vector<int32_t> after;      // the targets still to write as a list linked through
  std::vector<int32_t> before;     //   their indices (count ends it)
  std::vector<uint32_t> was, now;  // one row's looks, before and after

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

  // The second phase: the targets in the order that costs fewest bytes,
  // chosen greedily: of the next few still to write (in reading order), the
  // one that is cheapest to reach and colour from where the pen is.
  void write_greedily(Frame& f, const EncodeArea& area, int count, Pen& pen, char*& at);
};

void AnsiEncoder::State::row_looks(const ConsoleFrame& previous, const ConsoleFrame& next,
                                   int row_start, int columns) {
  const Pieces& p = pieces;
  for (int x = 0; x < columns; ++x) {
    const int n = row_start + x;
    was[x] = look_key(p, previous.glyphs[n], previous.attributes[n]);
    now[x] = look_key(p, next.glyphs[n], next.attributes[n]);
  }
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
  int band_top = 0, band_end = 0;  // rows the terminal moves left together
  if (previous != nullptr && area.scroll_by_margins && area.columns > 1) {
    choose_band(*previous, f, area, band_top, band_end);
    if (band_end > band_top) at = scroll_band(f, area, band_top, band_end, pen, at);
  }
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
    if (y >= band_top && y < band_end) {  // moved left already: what differs from that
      row_looks(*previous, next, row_start, area.columns);
      for (int x = 0; x < area.columns; ++x) {
        if (x + 1 < area.columns && was[x + 1] == now[x]) continue;
        f.pending[row_start + x] = count;
        targets[count++] = target_of(p, next, x, y);
      }
      continue;
    }
    if (std::memcmp(previous->glyphs.data() + row_start, next.glyphs.data() + row_start,
                    static_cast<size_t>(area.columns)) == 0 &&
        std::memcmp(previous->attributes.data() + row_start, next.attributes.data() + row_start,
                    sizeof next.attributes[0] * static_cast<size_t>(area.columns)) == 0)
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
    at = put_cell(f, t, best_color, pen, at);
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
