// The console seam of the player: what the frame loop asks of the screen.
// The real terminal and the test fakes both fill this table.
#pragma once

struct ConsoleDevice {
  // Prepares the 80 x 50 console: title, hidden cursor, keyboard, blank screen.
  void (*init)();
  // Shows console_frame and polls the keyboard without waiting for a key;
  // true when the Escape key was pressed. Paced like a display's refresh: at
  // most 100 presents a second.
  bool (*present)();
  // Shows a box with a caption, a text and one OK button, and returns when
  // the user closes it.
  void (*message_box)(const char* caption, const char* text);
  // Gives the terminal back as it was before init, leaving the last frame on
  // the screen. Safe to call more than once.
  void (*close)();
  // Takes one waiting key without drawing or waiting; true on the Escape key.
  bool (*poll_escape)();
};

void use_console_device(const ConsoleDevice* device);
const ConsoleDevice& console_device();
