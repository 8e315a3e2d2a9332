// The console device on a Unix terminal: our own ANSI renderer over termios.
#pragma once

#include <cstdint>
#include <string>

#include "player/console/console_device.h"

// The device table for the terminal on standard output.
const ConsoleDevice* terminal_console();

// Whether standard output is a terminal that can show the picture: not when it
// is no terminal, nor one whose kind is unknown (TERM unset, or a kind the
// terminfo database does not have) or dumb.
bool terminal_is_usable(std::string& why);

// Takes the terminal for this process: waits (stopped) while the job is in the
// background, and refuses, with why, where another player shows on it already.
bool claim_terminal(std::string& why);

// True once the terminal hung up (or the job was left in the background with
// nothing to bring it back): the show has ended for it.
bool terminal_lost();

// The operations behind it, by their own names.
void init_console();
bool present_frame();  // true when the Escape key was pressed
// Reads what the keyboard sent and takes one key, without waiting; true on the
// Escape key. Ctrl-L has the next frame draw every cell.
bool poll_escape();
void set_text_color(int fg, int bg);

// The text attribute set_text_color sets: the low 16 bits of fg + 16 x bg,
// computed with wrap-around (any fg and bg, negative ones included). The
// terminal shows its low byte: foreground in bits 0-3, background in bits 4-7;
// bits 8-15 carry nothing a terminal here shows and are ignored.
uint16_t text_attribute(int fg, int bg);
void show_message_box(const char* caption, const char* text);
void restore_console();
