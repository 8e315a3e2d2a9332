#include "synth/text_input.h"

#include <langinfo.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "common/quote.h"
#include "common/utf8.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool decode_utf8(std::string_view s, std::u32string& out, size_t& bad) {
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const size_t n = utf8_decode(s.substr(i), c);
    if (n == 0) {
      bad = i;
      return false;
    }
    out.push_back(c);
    i += n;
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
  const bool utf8 = locale_reads_utf8();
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
  // Controls, invisible format marks (a right-to-left override would turn the
  // message around) and combining marks (which would sit on the quote before
  // them) are named by their code alone.
  if (is_invisible_control(ch) || is_combining_mark(ch)) return code;
  if (locale_reads_utf8()) {
    char bytes[4];
    return std::string(bytes, static_cast<size_t>(utf8_encode(ch, bytes)));
  }
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
  if (n == static_cast<size_t>(-1)) return code;
  return std::string(bytes, n);
}
