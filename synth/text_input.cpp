#include "synth/text_input.h"

#include <langinfo.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "common/utf8.h"

namespace {

bool locale_is_utf8() {
  const char* set = ::nl_langinfo(CODESET);
  return std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "ANSI_X3.4-1968") == 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool decode_utf8(std::string_view s, std::u32string& out, size_t& bad) {
  for (size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = b0;
    char32_t least = 0;
    if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3, c = b0 & 0x07, least = 0x10000;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2, c = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1, c = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0x80) {
      bad = i;
      return false;
    }
    if (i + static_cast<size_t>(extra) >= s.size() && extra > 0) {  // cut short
      bad = i;
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) {
        bad = i;
        return false;
      }
      c = (c << 6) | (b & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      bad = i;
      return false;
    }
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

bool decode_locale(std::string_view s, std::u32string& out, size_t& bad) {
  std::mbstate_t state{};
  for (size_t i = 0; i < s.size();) {
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      bad = i;
      return false;
    }
    out.push_back(static_cast<char32_t>(wc));  // glibc's wchar_t holds the code point
    i += n == 0 ? 1 : n;
  }
  return true;
}

}  // namespace

bool decode_text(std::string_view bytes, std::u32string& text, std::string& error) {
  text.clear();
  size_t bad = 0;
  const bool utf8 = locale_is_utf8();
  if (utf8 ? decode_utf8(bytes, text, bad) : decode_locale(bytes, text, bad)) return true;
  char what[96];
  std::snprintf(what, sizeof what, "the text is not %s (byte 0x%02X at byte %zu)",
                utf8 ? "UTF-8" : "in the locale's character set",
                static_cast<unsigned char>(bytes[bad]), bad + 1);
  error = what;
  return false;
}

std::string printable(char32_t ch) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return code;
  if (locale_is_utf8()) {
    char bytes[4];
    return std::string(bytes, static_cast<size_t>(utf8_encode(ch, bytes)));
  }
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
  if (n == static_cast<size_t>(-1)) return code;
  return std::string(bytes, n);
}
