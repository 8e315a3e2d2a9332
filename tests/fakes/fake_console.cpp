/*
 * Routes the player's console and clock hooks to test objects. install() stores this in a
 * file-scope pointer and passes a fixed table of lambdas to use_console_device or use_clock, so
 * the lambdas reach whichever object installed last. That object must outlive the loop run.
 */
#include "fakes/fake_console.h"

namespace {

FakeConsole* console = nullptr;
FakeClock* fake_clock = nullptr;

void log(const std::string& what) {
  if (console->log != nullptr) console->log->push_back(what);
}

const ConsoleDevice kConsole{
    [] { log("console init"); },
    [] {
      ++console->presents;
      log("present");
      if (console->on_present) console->on_present();
      // presents counts from 1, so the default escape_at_present of -1 never matches.
      return console->presents == console->escape_at_present;
    },
    [](const char* caption, const char* text) {
      log("message box");
      console->box_caption = caption;
      console->box_text = text;
    },
    [] { log("console close"); },
    [] { return console->escape_while_opening; },
};

const Clock kClock{[] {
  // For example, with start 1000 and step 20, successive calls give 1000, 1020, 1040.
  return fake_clock->start + static_cast<uint32_t>(fake_clock->calls++) * fake_clock->step;
}};

}  // namespace

void FakeConsole::install() {
  console = this;
  use_console_device(&kConsole);
}

void FakeClock::install() {
  fake_clock = this;
  use_clock(&kClock);
}
