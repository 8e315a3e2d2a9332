// What every test of the real player checks once it has let go of its
// terminal, and how it reads the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/pty_session.h"

// Settings as before, cursor shown, autowrap on (the last autowrap sequence
// written turns it on).
inline void expect_given_back(const PtySession& s) {
  EXPECT_TRUE(same_settings(s.settings_before(), s.settings_now())) << "terminal settings";
  EXPECT_TRUE(s.cursor_visible()) << "cursor";
  const std::string& out = s.output();
  EXPECT_GT(static_cast<long>(out.rfind("\033[?7h")), static_cast<long>(out.rfind("\033[?7l")))
      << "autowrap";
}

// The screen's rows as text, one line each.
inline std::string screen_text(const PtySession& s, int rows = 50) {
  std::string text;
  for (int y = 0; y < rows; ++y) text += s.row_text(y) + "\n";
  return text;
}
