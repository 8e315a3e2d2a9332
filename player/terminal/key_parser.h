// Tells the Escape key apart from the many keys whose codes also begin with
// ESC (cursor and function keys, Alt+key), from the bytes a terminal sends.
#pragma once

#include <cstdint>

class KeyParser {
 public:
  // A lone ESC is the Escape key only once nothing has followed it for this long.
  static constexpr int64_t kEscapeWaitMs = 25;

  // Takes the bytes read at now_ms; returns true when they complete an
  // Escape key press (a lone ESC pending from earlier, now followed by a new
  // key, counts as one).
  bool feed(const char* bytes, int count, int64_t now_ms);
  // Whether a lone ESC has waited long enough, with nothing after it, to be
  // the Escape key.
  bool escape_due(int64_t now_ms);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3 };
  State state_ = State::kGround;
  int64_t escape_at_ = 0;
};
