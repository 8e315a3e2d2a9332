// The console device on a Unix terminal: our own ANSI renderer over termios.
#pragma once

#include "player/console/console_device.h"

// The device table for the terminal on standard output.
const ConsoleDevice* terminal_console();

// The operations behind it, by their own names.
void init_console();
bool present_frame();  // true when the Escape key was pressed
bool poll_escape();    // reads waiting keys without waiting; true on the Escape key
void set_text_color(int fg, int bg);
void show_message_box(const char* caption, const char* text);
void restore_console();
