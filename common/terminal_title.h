// Whether the terminal on this process can give a window title back after we
// set one: only terminals with the title stack (CSI 22 t saves the title,
// CSI 23 t restores it). A terminal is taken at what it announces of itself,
// not at the name in TERM, which many terminals borrow: Konsole says
// xterm-256color and keeps no title stack. Where nothing proves the title
// will come back, none is set.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

inline bool title_can_be_given_back() {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  const char* term_env = std::getenv("TERM");
  const std::string term = term_env != nullptr ? term_env : "";
  const auto term_is = [&](const char* prefix) { return term.rfind(prefix, 0) == 0; };
  // A multiplexer is the terminal the program talks to: tmux keeps a title
  // stack, GNU screen none (whatever the outer terminal announced).
  if (set("TMUX")) return true;
  if (term_is("screen") || set("STY")) return false;
  if (term_is("tmux")) return true;
  if (set("KONSOLE_VERSION")) return false;
  // Terminals that announce themselves and keep the stack: xterm (which sets
  // XTERM_VERSION), kitty, foot and iTerm2.
  if (set("XTERM_VERSION") || set("KITTY_WINDOW_ID") || term_is("foot")) return true;
  const char* program = std::getenv("TERM_PROGRAM");
  return program != nullptr && std::strcmp(program, "iTerm.app") == 0;
}
