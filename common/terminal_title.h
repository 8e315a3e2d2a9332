// Whether the terminal on this process can give a window title back after we
// set one: only terminals with the title stack (CSI 22 t saves the title,
// CSI 23 t restores it) — xterm and what takes its name, tmux, foot. GNU
// screen, rxvt-unicode and st have no stack, and keep no title of ours.
#pragma once

#include <cstdlib>
#include <string>

inline bool title_can_be_given_back() {
  if (std::getenv("TMUX") != nullptr) return true;
  const char* name = std::getenv("TERM");
  if (name == nullptr) return false;
  const std::string t = name;
  return t.rfind("xterm", 0) == 0 || t.rfind("tmux", 0) == 0 || t.rfind("foot", 0) == 0;
}
