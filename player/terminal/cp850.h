// Code page 850 as the console shows it: every byte to one Unicode character,
// the bytes below 0x20 (and 0x7F) as the PC's graphic symbols, not controls;
// and those characters in the terminal's character set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern const char32_t cp850_to_unicode[256];

// The character sets a terminal may expect, from the locale: UTF-8, Latin-1
// (ISO 8859-1), or anything else, which gets plain ASCII stand-ins.
enum class Charset { kUtf8, kLatin1, kAscii };

// The character set the locale's LC_CTYPE names (setlocale must have run).
Charset locale_charset();

// An ASCII character that looks most like u: the letter without its accent,
// '-', '|' and '+' for box lines, '.', ':' and '#' for shades, and so on.
char ascii_stand_in(char32_t u);

// u in the character set, at most 4 bytes into out (3 for the Basic
// Multilingual Plane); returns the count.
int encode_char(char32_t u, Charset charset, char* out);

// The UTF-8 form of a byte's character: up to 3 bytes into out; returns the count.
int cp850_utf8(uint8_t byte, char* out);

// Text in the locale's character set (UTF-8, or one byte a character) as code
// page 850 bytes, for a frame's glyphs: '?' for a character it lacks. Text
// from outside must be escaped first; the glyphs are never controls anyway.
std::string cp850_text(std::string_view text);
