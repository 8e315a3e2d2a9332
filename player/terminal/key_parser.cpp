#include "player/terminal/key_parser.h"

namespace {
constexpr char kEsc = 0x1B;
}  // namespace

bool KeyParser::feed(const char* bytes, int count, int64_t now_ms) {
  bool escape = false;
  for (int i = 0; i < count; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (state_) {
      case State::kGround:
        if (c == kEsc) {
          state_ = State::kEscape;
          escape_at_ = now_ms;
        }
        break;
      case State::kEscape:
        // An ESC that waited out its time alone was the Escape key, whatever
        // comes after it now.
        if (now_ms - escape_at_ >= kEscapeWaitMs) {
          escape = true;
          state_ = State::kGround;
          --i;  // this byte starts something new
          break;
        }
        if (c == '[') {
          state_ = State::kCsi;
        } else if (c == 'O') {
          state_ = State::kSs3;
        } else if (c == kEsc) {
          escape_at_ = now_ms;  // the first ESC was Alt+Escape; this one may stand alone
        } else {
          state_ = State::kGround;  // Alt+key
        }
        break;
      case State::kCsi:
        // Parameters and intermediates until a final byte 0x40..0x7E.
        if (c >= 0x40 && c <= 0x7E) state_ = State::kGround;
        break;
      case State::kSs3:
        state_ = State::kGround;  // ESC O and one byte: F1..F4, keypad keys
        break;
    }
  }
  return escape;
}

bool KeyParser::escape_due(int64_t now_ms) {
  if (state_ == State::kEscape && now_ms - escape_at_ >= kEscapeWaitMs) {
    state_ = State::kGround;
    return true;
  }
  return false;
}
