#include "synth/text_input.h"

#include <langinfo.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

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

// The Latin-1 capitals that a letter and a combining mark make (the small
// letters are the same, 0x20 on): a text typed or pasted in decomposed form
// (e + U+0301) is drawn as its composed form (é), which the font has.
struct Composition {
  char32_t base, mark, composed;
};
constexpr Composition kCapitals[] = {
    {U'A', 0x300, 0xC0}, {U'A', 0x301, 0xC1}, {U'A', 0x302, 0xC2}, {U'A', 0x303, 0xC3},
    {U'A', 0x308, 0xC4}, {U'A', 0x30A, 0xC5}, {U'C', 0x327, 0xC7}, {U'E', 0x300, 0xC8},
    {U'E', 0x301, 0xC9}, {U'E', 0x302, 0xCA}, {U'E', 0x308, 0xCB}, {U'I', 0x300, 0xCC},
    {U'I', 0x301, 0xCD}, {U'I', 0x302, 0xCE}, {U'I', 0x308, 0xCF}, {U'N', 0x303, 0xD1},
    {U'O', 0x300, 0xD2}, {U'O', 0x301, 0xD3}, {U'O', 0x302, 0xD4}, {U'O', 0x303, 0xD5},
    {U'O', 0x308, 0xD6}, {U'U', 0x300, 0xD9}, {U'U', 0x301, 0xDA}, {U'U', 0x302, 0xDB},
    {U'U', 0x308, 0xDC}, {U'Y', 0x301, 0xDD}};

char32_t compose(char32_t base, char32_t mark) {
  if (base == U'y' && mark == 0x308) return 0xFF;  // ÿ: its capital is not Latin-1
  for (const Composition& c : kCapitals) {
    if (c.mark != mark) continue;
    if (c.base == base) return c.composed;
    if (c.base + 0x20 == base) return c.composed + 0x20;
  }
  return 0;
}

void compose_marks(std::u32string& text) {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    const char32_t composed = out.empty() ? 0 : compose(out.back(), c);
    if (composed != 0)
      out.back() = composed;
    else
      out.push_back(c);
  }
  text = std::move(out);
}

}  // namespace

bool decode_text(std::string_view bytes, std::u32string& text, std::string& error) {
  text.clear();
  size_t bad = 0;
  const bool utf8 = locale_reads_utf8();
  if (utf8 ? decode_utf8(bytes, text, bad) : decode_locale(bytes, text, bad)) {
    compose_marks(text);
    return true;
  }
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
