/*
 * Works out where a picture of a given size sits on a terminal whose size `read` takes from
 * TIOCGWINSZ, and builds the escape sequences around it: the size request, the bytes that give the
 * screen back, and the notice shown when the terminal is too small. `fill`, `asked_size` and the
 * old size are set by the console and change both the area and the restore.
 */
#include "player/terminal/terminal_geometry.h"

#include <sys/ioctl.h>

#include <algorithm>

void TerminalGeometry::read(int fd) {
  winsize ws{};
  // A failed ioctl or a zero size leaves the last known size in place.
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
  }
}

bool TerminalGeometry::smaller_than(FrameSize picture) const {
  return columns < picture.columns || rows < picture.rows;
}

EncodeArea TerminalGeometry::picture_area(FrameSize picture) const {
  EncodeArea area;
  if (fill) {
    area.columns = std::min({columns, picture.columns, kMaxTerminalColumns});
    area.rows = std::min({rows, picture.rows, kMaxTerminalRows});
    area.line_width = columns;
    return area;
  }
  const bool small = smaller_than(picture);
  area.columns = std::min(columns, picture.columns);
  // When the terminal is too small, its last row is kept free for the clipped notice.
  area.rows = small ? std::min(rows - 1, picture.rows) : picture.rows;
  if (area.rows < 0) area.rows = 0;
  area.line_width = columns;
  area.left = (columns - area.columns) / 2;
  // Centred: rows 30 and picture rows 25 give top (30-25)/2 = 2.
  area.top = small ? 0 : (rows - picture.rows) / 2;
  // Shifts the area back so it ends within the encoder's largest terminal.
  if (area.left + area.columns > kMaxTerminalColumns)
    area.left = kMaxTerminalColumns - area.columns;
  if (area.top + area.rows > kMaxTerminalRows) area.top = kMaxTerminalRows - area.rows;
  return area;
}

std::string TerminalGeometry::resize_request(FrameSize picture) {
  return "\033[8;" + std::to_string(picture.rows) + ";" + std::to_string(picture.columns) + "t";
}

std::string TerminalGeometry::restore_bytes(FrameSize picture, bool title_set) const {
  const EncodeArea area = picture_area(picture);
  int below = area.top + area.rows + 1;  // the first row under the picture, 1-based
  // When the picture is clipped or fills the screen, the cursor goes to the last row.
  if (smaller_than(picture) || fill) below = rows;
  std::string s = "\x18";  // ends any sequence a signal cut short
  s += "\033[0m\033[?7h\033[?25h";
  if (title_set) s += "\033[23;0t";  // the title from before the show
  // The old size is asked back only if the terminal really changed size after the request.
  if (asked_size && (columns != old_columns || rows != old_rows)) {
    s += "\033[8;" + std::to_string(old_rows) + ";" + std::to_string(old_columns) + "t";
  }
  s += "\033[" + std::to_string(below < 1 ? 1 : below) + ";1H\r\n";
  return s;
}

std::string TerminalGeometry::clipped_notice(FrameSize picture) const {
  std::string notice = "The show needs " + std::to_string(picture.columns) + "x" +
                       std::to_string(picture.rows) + "; this terminal is " +
                       std::to_string(columns) + "x" + std::to_string(rows) +
                       ". Enlarge it to see it all.";
  // Cut to the terminal's width so the notice stays on its one row.
  if (static_cast<int>(notice.size()) > columns) notice.resize(static_cast<size_t>(columns));
  return "\033[" + std::to_string(rows) + ";1H\033[0m\033[2K" + notice;
}
