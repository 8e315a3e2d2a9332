#include "player/terminal/key_parser.h"

#include <cstring>

namespace {
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCtrlL = 0x0C;

// The length of the UTF-8 character that starts with b (1 for anything else).
int utf8_length(unsigned char b) {
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}

bool continues_utf8(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// What a plain byte is, as a key.
KeyParser::Kind plain_kind(unsigned char c) {
  switch (c) {
    case kCtrlL: return KeyParser::Kind::kRedraw;
    case ' ': return KeyParser::Kind::kPause;
    case 'q':
    case 'Q': return KeyParser::Kind::kQuit;
    case '?': return KeyParser::Kind::kHelp;
    default: return KeyParser::Kind::kOther;
  }
}

// What a whole CSI or SS3 sequence of count bytes is: the arrow keys come as
// "ESC [ C" or "ESC O C" (the cursor keys' application mode), and with
// modifiers as "ESC [ 1 ; 5 C", which count as other keys.
KeyParser::Kind sequence_kind(const unsigned char* seq, int count) {
  if (count != 3) return KeyParser::Kind::kOther;
  if (seq[2] == 'D') return KeyParser::Kind::kLeft;
  if (seq[2] == 'C') return KeyParser::Kind::kRight;
  return KeyParser::Kind::kOther;
}

// Whether seq[from..to) is two numbers parted by ';', each of 1 to 6 digits.
bool two_numbers(const unsigned char* seq, int from, int to, int numbers[2]) {
  numbers[0] = numbers[1] = 0;
  int at = 0, digits = 0;
  for (int i = from; i < to; ++i) {
    const unsigned char b = seq[i];
    if (b >= '0' && b <= '9' && digits < 6) {
      numbers[at] = numbers[at] * 10 + (b - '0');
      ++digits;
    } else if (b == ';' && at == 0 && digits > 0) {
      at = 1;
      digits = 0;
    } else {
      return false;
    }
  }
  return at == 1 && digits > 0;
}

// A terminal's answer in a whole CSI sequence of count bytes: "ESC [ ? mode ;
// value $ y" (a private mode's report), "ESC [ ? ... c" (the device's
// attributes) or "ESC [ row ; column R" (the cursor's position). Anything
// else, a malformed answer included, is an other key.
KeyParser::Key answer(const unsigned char* seq, int count) {
  KeyParser::Key key{KeyParser::Kind::kOther, seq[0]};
  int numbers[2];
  if (count >= 6 && seq[1] == '[' && seq[count - 1] == 'R' &&
      two_numbers(seq, 2, count - 1, numbers)) {
    key.kind = KeyParser::Kind::kPositionReport;
    return key;
  }
  if (count < 4 || seq[1] != '[' || seq[2] != '?') return key;
  const unsigned char final = seq[count - 1];
  if (final == 'c') {
    key.kind = KeyParser::Kind::kDeviceAttributes;
    return key;
  }
  if (final != 'y' || seq[count - 2] != '$' || !two_numbers(seq, 3, count - 2, numbers)) return key;
  key.kind = KeyParser::Kind::kModeReport;
  key.mode = numbers[0];
  key.value = numbers[1];
  return key;
}
}  // namespace

int KeyParser::character_length(int at, bool waited) const {
  const int n = utf8_length(queue_[at]);
  // The character's bytes so far; a byte that cannot continue it (an ESC
  // included) ends it there, so a broken character never swallows a key.
  int have = 1;
  while (have < n && at + have < size_ && continues_utf8(queue_[at + have])) ++have;
  if (have < n && at + have == size_ && !waited) return 0;  // the rest may be on its way
  return have;
}

int KeyParser::add(const char* bytes, int count, int64_t now_ms) {
  const int n = count < room() ? count : room();
  std::memcpy(queue_ + size_, bytes, static_cast<size_t>(n));
  size_ += n;
  if (n > 0) last_at_ = now_ms;
  return n;
}

KeyParser::Key KeyParser::take(int count, Kind kind) {
  return take(count, Key{kind, queue_[0]});
}

KeyParser::Key KeyParser::take(int count, Key key) {
  std::memmove(queue_, queue_ + count, static_cast<size_t>(size_ - count));
  size_ -= count;
  return key;
}

KeyParser::Key KeyParser::next(int64_t now_ms) {
  if (size_ == 0) return Key{Kind::kNone, 0};
  const bool waited = now_ms - last_at_ >= kEscapeWaitMs;
  const unsigned char c = queue_[0];
  if (c != kEsc) {
    const int n = character_length(0, waited);
    if (n == 0) return Key{Kind::kNone, 0};
    return take(n, n == 1 ? plain_kind(c) : Kind::kOther);
  }
  if (size_ == 1) return waited ? take(1, Kind::kEscape) : Key{Kind::kNone, 0};

  const unsigned char c2 = queue_[1];
  if (c2 == kEsc) return take(1, Kind::kEscape);  // pressed twice: the first one counts
  if (c2 == '[' || c2 == 'O') {
    // CSI: parameters and intermediates up to a final byte 0x40..0x7E.
    // SS3: one byte after "ESC O" (F1..F4, keypad keys).
    for (int i = 2; i < size_; ++i) {
      const unsigned char b = queue_[i];
      if (b == kEsc) return take(i, Kind::kOther);  // unfinished: the ESC starts anew
      if (c2 == 'O') return take(i + 1, sequence_kind(queue_, i + 1));
      if (b >= 0x40 && b <= 0x7E) {
        const Key a = answer(queue_, i + 1);
        return a.kind != Kind::kOther ? take(i + 1, a) : take(i + 1, sequence_kind(queue_, i + 1));
      }
    }
    // Unfinished so far: more may come, unless it has waited long enough
    // (Alt+[ or Alt+O alone; an answer's start waits longer).
    const bool answer_start = c2 == '[' && size_ > 2 && queue_[2] == '?';
    if (answer_start ? now_ms - last_at_ < kAnswerWaitMs : !waited) return Key{Kind::kNone, 0};
    return take(size_, Kind::kOther);
  }
  // Alt+key: ESC and one character.
  const int n = character_length(1, waited);
  if (n == 0) return Key{Kind::kNone, 0};
  return take(1 + n, Kind::kOther);
}
