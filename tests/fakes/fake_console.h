// A console device and a clock for tests of the frame loop: they record what
// the loop does instead of touching a terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/clock.h"
#include "player/console/console_device.h"

class FakeConsole final : public ConsoleDevice {
 public:
  std::vector<std::string>* log = nullptr;  // shared with the fake audio, in call order
  int presents = 0;
  int escape_at_present = -1;         // the present (counted from 1) at which Escape is pressed
  bool escape_while_opening = false;  // Escape pressed while the sound file opens
  std::function<void(const ConsoleFrame&)> on_present;  // looks at the frame presented
  std::string box_caption, box_text;

  void init() override { record("console init"); }
  bool present(const ConsoleFrame& frame) override {
    ++presents;
    record("present");
    if (on_present) on_present(frame);
    return presents == escape_at_present;
  }
  void message_box(const char* caption, const char* text) override {
    record("message box");
    box_caption = caption;
    box_text = text;
  }
  void close() override { record("console close"); }
  bool poll_escape() override { return escape_while_opening; }

 private:
  void record(const std::string& what) {
    if (log != nullptr) log->push_back(what);
  }
};

// now_ms() returns start, then start + step, start + 2 step, ... per call.
class FakeClock final : public Clock {
 public:
  uint32_t start = 0;
  uint32_t step = 20;
  int calls = 0;

  uint32_t now_ms() override { return start + static_cast<uint32_t>(calls++) * step; }
};
