// Code page 850 as the console shows it: every byte to one Unicode character,
// the bytes below 0x20 (and 0x7F) as the PC's graphic symbols, not controls.
#pragma once

#include <cstdint>

extern const char32_t cp850_to_unicode[256];

// The UTF-8 form of a byte's character: up to 3 bytes into out; returns the count.
int cp850_utf8(uint8_t byte, char* out);
