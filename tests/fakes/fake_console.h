// A console device and a clock for tests of the frame loop: they record what
// the loop does instead of touching a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/clock.h"
#include "player/console/console_device.h"

struct FakeConsole {
  std::vector<std::string>* log = nullptr;  // shared with the fake audio, in call order
  int presents = 0;
  int escape_at_present = -1;         // the present (counted from 1) at which Escape is pressed
  bool escape_while_opening = false;  // Escape pressed while the sound file opens
  std::function<void()> on_present;   // looks at the frame being presented
  std::string box_caption, box_text;

  void install();
};

// now_ms() returns start, then start + step, start + 2 step, ... per call.
struct FakeClock {
  uint32_t start = 0;
  uint32_t step = 20;
  int calls = 0;

  void install();
};
