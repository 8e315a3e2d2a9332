// Reading the values of the viewer's options, and saying what is wrong with
// one in a message that quotes it safely.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/quote.h"

// All of text is one finite number within [low, high].
inline bool parse_number(std::string_view text, double low, double high, double& value) {
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  value = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && errno == 0 && std::isfinite(value) &&
         value >= low && value <= high;
}

// "--option wants WHAT, not "TEXT"", TEXT with its control characters escaped.
inline std::string option_complaint(const char* option, const char* wants, std::string_view text) {
  std::string why = option;
  why += " wants ";
  why += wants;
  why += ", not \"";
  why += quote_for_terminal(text);
  why += '"';
  return why;
}

// A word an option takes, and what it stands for.
template <typename T>
struct NamedValue {
  const char* name;
  T value;
};

// The value text names, if it names one of names.
template <typename T, size_t N>
bool parse_name(const char* text, const NamedValue<T> (&names)[N], T& value) {
  for (const NamedValue<T>& n : names) {
    if (std::strcmp(text, n.name) == 0) {
      value = n.value;
      return true;
    }
  }
  return false;
}

// The name of value in names, or the first name where none is its.
template <typename T, size_t N>
const char* name_of(T value, const NamedValue<T> (&names)[N]) {
  for (const NamedValue<T>& n : names) {
    if (n.value == value) return n.name;
  }
  return names[0].name;
}
