// Where the picture sits on the terminal: the terminal's size, the request
// that a smaller one grow to the picture's, and the picture centred in a
// larger one or clipped in a smaller one.
#pragma once

#include <string>

#include "player/console/console_frame.h"
#include "player/terminal/ansi_encoder.h"

struct TerminalGeometry {
  int columns = kShowSize.columns, rows = kShowSize.rows;  // the terminal's size
  bool asked_size = false;            // a smaller terminal was asked to become the picture's size
  int old_columns = 0, old_rows = 0;  // its size before that
  // Pictures fill the terminal at its top-left, whatever its size: none is
  // asked for, a picture larger than the terminal is cut without a notice.
  bool fill = false;

  // Reads the size of the terminal on fd (TIOCGWINSZ); kept where it cannot.
  void read(int fd);

  // The terminal is narrower or lower than picture.
  bool smaller_than(FrameSize picture) const;

  // The picture area: the terminal's size, at most the picture's. A smaller
  // terminal keeps its last row for a notice; a larger one has the picture in
  // its middle, within the encoder's largest terminal.
  EncodeArea picture_area(FrameSize picture) const;

  // The request that makes the terminal picture's size ("ESC [ 8 ; rows ;
  // columns t", honoured where the user allows it).
  static std::string resize_request(FrameSize picture);

  // The bytes that give the screen back: colours, autowrap, cursor, the title
  // from before the show (where it was set), the size from before it (where
  // it was asked to change), and the cursor on the first row under the picture.
  std::string restore_bytes(FrameSize picture, bool title_set) const;

  // The line shown under a clipped picture.
  std::string clipped_notice(FrameSize picture) const;
};
