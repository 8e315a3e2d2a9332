// Text that came from the user or the environment (a file name, an option, a
// setting, a library's message about them), made safe to show in a message:
// nothing in it may drive the terminal that shows it. Control characters (C0,
// DEL, C1), the invisible format and bidirectional controls (a right-to-left
// override would turn the rest of the line around) and bytes that are not
// characters in the locale's character set are written as backslash escapes;
// a combining mark with nothing before it to sit on is escaped too, so it
// cannot fall onto the message's own punctuation. Everything else, letters of
// any script included, is kept as it was.
#pragma once

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "common/utf8.h"

// Format controls that show nothing but change how text around them is shown
// or ordered: the Arabic letter mark, zero-width spaces and joiners, the
// left-to-right and right-to-left marks, embeddings, overrides and isolates,
// the line and paragraph separators, invisible operators and the byte order mark.
inline bool is_invisible_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// The blocks of combining marks that sit on the character before them.
inline bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
         (c >= 0x0591 && c <= 0x05BD) || (c >= 0x0610 && c <= 0x061A) ||
         (c >= 0x064B && c <= 0x065F) || (c >= 0x0E31 && c <= 0x0E3A && c != 0x0E32 && c != 0x0E33) ||
         (c >= 0x0E47 && c <= 0x0E4E) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0x3099 && c <= 0x309A) || (c >= 0xFE20 && c <= 0xFE2F);
}

namespace quote_detail {

inline size_t next_in_locale(std::string_view s, char32_t& c, std::mbstate_t& state) {
  wchar_t wc = 0;
  const size_t n = std::mbrtowc(&wc, s.data(), s.size(), &state);
  if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
    state = std::mbstate_t{};
    return 0;
  }
  c = static_cast<char32_t>(wc);  // glibc's wchar_t holds the code point
  return n == 0 ? 1 : n;
}

inline void escape(std::string& out, char32_t c, std::string_view bytes) {
  static constexpr char kNamed[][3] = {"\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\r"};
  char code[16];
  if (c >= 0x07 && c <= 0x0D) {
    out += kNamed[c - 0x07];
  } else if (c == 0x1B) {
    out += "\\e";
  } else if (bytes.size() == 1 || c > 0x10FFFF) {  // a byte: shown as the byte it was
    for (char b : bytes) {
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(b));
      out += code;
    }
  } else {
    std::snprintf(code, sizeof code, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
    out += code;
  }
}

}  // namespace quote_detail

inline std::string quote_for_terminal(std::string_view text) {
  using namespace quote_detail;
  const bool utf8 = locale_reads_utf8();
  // A locale of plain ASCII (C, or one that could not be set) says nothing of
  // the terminal: on an 8-bit one, the bytes 0x80-0x9F that UTF-8 letters are
  // made of are controls. There every byte past ASCII is escaped.
  const bool ascii_only = utf8 && std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0;
  std::mbstate_t state{};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::string_view rest = text.substr(i);
    const size_t n = utf8 ? utf8_decode(rest, c) : next_in_locale(rest, c, state);
    if (n == 0) {
      escape(out, 0x110000, rest.substr(0, 1));  // not a character: the byte alone
      ++i;
      continue;
    }
    const std::string_view bytes = rest.substr(0, n);
    if (ascii_only && c >= 0x80) {
      for (char b : bytes) escape(out, 0x110000, std::string_view(&b, 1));
    } else if (c == '\\') {
      out += "\\\\";
    } else if (is_invisible_control(c) || (i == 0 && is_combining_mark(c))) {
      escape(out, c, bytes);
    } else {
      out += bytes;
    }
    i += n;
  }
  return out;
}
