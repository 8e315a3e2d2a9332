// The console seam of the player: what the frame loop asks of the screen.
// The real terminal and the test fakes both derive from it; the frame loop is
// handed one and does not know which.
#pragma once

#include "player/console/console_frame.h"

// What a picture that fills the screen can use: the screen's size in cells,
// and whether a cell shows two rows (the half blocks of its character set).
struct ScreenInfo {
  FrameSize size;
  bool half_blocks;
};

// A key that controls a user's sound (the show without arguments has none).
enum class ControlKey { kNone, kPause, kBack, kForward, kHelp };

class ConsoleDevice {
 public:
  ConsoleDevice() = default;
  virtual ~ConsoleDevice() = default;
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;

  // Prepares the console: title, hidden cursor, keyboard, blank screen.
  virtual void init() = 0;
  // Shows frame and polls the keyboard without waiting for a key; true when
  // the Escape key was pressed. Paced like a display's refresh.
  virtual bool present(const ConsoleFrame& frame) = 0;
  // Shows a box with a caption, a text and one OK button, and returns when
  // the user closes it.
  virtual void message_box(const char* caption, const char* text) = 0;
  // Gives the terminal back as it was before init, leaving the last frame on
  // the screen. Safe to call more than once.
  virtual void close() = 0;
  // Takes one waiting key without drawing or waiting; true on the Escape key.
  virtual bool poll_escape() = 0;
  // The screen as it is now (a resize shows here after the next present or
  // poll); the show's 80 x 50 of single rows where the device cannot tell.
  virtual ScreenInfo screen() const { return {kShowSize, false}; }
  // The control key pressed since the last call (one at a time), or kNone:
  // Space, the Left and Right arrows, and ?, read by present and poll_escape
  // where the picture fills the screen.
  virtual ControlKey take_control() { return ControlKey::kNone; }
};
