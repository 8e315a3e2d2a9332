#include "player/terminal/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
  std::string bytes;
  int64_t at_ms;
};

// Feeds the reads in order, then lets time pass; true when any step reported
// the Escape key.
bool escape_pressed(const std::vector<Read>& reads, int64_t end_ms) {
  KeyParser keys;
  bool escape = false;
  for (const Read& r : reads) {
    escape |= keys.escape_due(r.at_ms);
    escape |= keys.feed(r.bytes.data(), static_cast<int>(r.bytes.size()), r.at_ms);
  }
  return escape | keys.escape_due(end_ms);
}

TEST(KeyParser, OnlyALoneEscapeEndsTheShow) {
  struct Case {
    const char* what;
    std::vector<Read> reads;
    int64_t end_ms;
    bool escape;
  } cases[] = {
      {"lone ESC after the wait", {{"\033", 0}}, 30, true},
      {"lone ESC, wait not over", {{"\033", 0}}, 10, false},
      {"cursor up", {{"\033[A", 0}}, 100, false},
      {"F1 as SS3", {{"\033OP", 0}}, 100, false},
      {"Home as ESC [ 1 ~", {{"\033[1~", 0}}, 100, false},
      {"F5 with parameters", {{"\033[15;2~", 0}}, 100, false},
      {"sequence split across reads", {{"\033", 0}, {"[", 5}, {"1", 8}, {"~", 12}}, 100, false},
      {"Alt+x", {{"\033x", 0}}, 100, false},
      {"plain keys", {{"abc q\r", 0}}, 100, false},
      {"ESC after other keys", {{"ab", 0}, {"\033", 3}}, 40, true},
      {"ESC, then a key long after", {{"\033", 0}, {"a", 60}}, 100, true},
      {"arrow then lone ESC in one read", {{"\033[B\033", 0}}, 40, true},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_pressed(c.reads, c.end_ms), c.escape) << c.what;
}

}  // namespace
