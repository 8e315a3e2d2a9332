// The player's one message box, drawn with box characters on the terminal.
#pragma once

#include <string>

#include "player/terminal/cp850.h"

// The bytes of a box with caption in its top border, text inside and an OK
// button, centred on a terminal of columns x rows, its lines drawn in charset.
std::string message_box_bytes(const char* caption, const char* text, int columns, int rows,
                              Charset charset);
