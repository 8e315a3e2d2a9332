// The frame encoder as it was before bytes were counted: every changed cell
// (glyph or attribute) written, an absolute cursor position for each run of
// changed cells, both colours in one SGR wherever the attribute changes. Kept
// as the reference that the encoder's screens are checked against.
#pragma once

#include <cstddef>

#include "player/terminal/ansi_encoder.h"

size_t reference_encode_frame(const ConsoleFrame* previous, const ConsoleFrame& next,
                              EncodeArea area, char* out);
