/*
 * Holds the device last passed to use_console_device; console_device dereferences it, so one must
 * be set first, as the pointer starts null.
 */
#include "player/console/console_device.h"

namespace {
const ConsoleDevice* current = nullptr;
}  // namespace

void use_console_device(const ConsoleDevice* device) {
  current = device;
}

const ConsoleDevice& console_device() {
  return *current;
}
