// A picture on a terminal with fewer rows than it has: two picture rows in
// each cell (the upper half block over a background), so that all of it shows
// at half the height instead of its top rows alone. The demo's 80 x 50 fits an
// 80 x 25 terminal this way.
#pragma once

#include "player/console/console_frame.h"
#include "player/render/frame_buffers.h"

// Cell rows needed to show a picture of picture_rows rows folded.
constexpr int folded_rows(int picture_rows) { return (picture_rows + 1) / 2; }

// Folds what buffers.persist holds (the colours the resolve has just shown)
// into folded, which has the picture's columns and fewer rows. Each cell
// shows two picture rows as their nearest console colours: rows 2r and 2r + 1
// where folded has folded_rows(rows) rows or more (a last half row past the
// picture is black); on fewer, rows taken evenly from the whole height, the
// top and bottom rows included.
void fold_picture(const FrameBuffers& buffers, ConsoleFrame& folded);
