// Splits the bytes a terminal sends into keys, one at a time, and tells the
// Escape key apart from the many keys whose codes also begin with ESC (cursor
// and function keys, Alt+key).
#pragma once

#include <cstdint>

class KeyParser {
 public:
  // A lone ESC is the Escape key only once nothing has followed it for this
  // long. Terminals send a cursor or function key in one write, but a slow
  // link (a serial line, a congested ssh) can split it; 100 ms covers such a
  // split, as editors' escape timeouts do (50-100 ms), and is still too short
  // for a person to notice before the show ends.
  static constexpr int64_t kEscapeWaitMs = 100;
  // An answer of the terminal ("ESC [ ?" ..., which no key sends) split by the
  // link is waited for this long before its start is taken as it stands, so
  // that its rest does not come out as typed keys.
  static constexpr int64_t kAnswerWaitMs = 1000;

  enum class Kind {
    kNone,    // no whole key waiting
    kEscape,  // the Escape key
    kRedraw,  // Ctrl-L
    kPause,   // Space
    kQuit,    // q or Q
    kHelp,    // ?
    kLeft,    // the Left arrow key
    kRight,   // the Right arrow key
    kOther,   // any other key, or a sequence of one
    // Not keys: the terminal's answers to what it was asked, taken out of the
    // keys whenever they come (a late one included).
    kModeReport,        // "ESC [ ? mode ; value $ y": whether a private mode is known, set
    kDeviceAttributes,  // "ESC [ ? ... c": the terminal's attributes, the last answer of a round
    // "ESC [ row ; column R": where the cursor is. Shift+F3 sends the same on
    // some terminals ("ESC [ 1 ; 2 R"); it has no use here either way.
    kPositionReport,
  };
  struct Key {
    Kind kind;
    unsigned char byte;  // the key's first byte (for kOther)
    int mode = 0, value = 0;  // a mode report's mode and value (0: unknown mode)
  };

  // Whether a key is the terminal's answer rather than something typed.
  static bool is_answer(Kind kind) {
    return kind == Kind::kModeReport || kind == Kind::kDeviceAttributes ||
           kind == Kind::kPositionReport;
  }

  // Takes the bytes read at now_ms into the queue; returns how many fitted
  // (the rest are for a later call).
  int add(const char* bytes, int count, int64_t now_ms);
  // Takes the first whole key from the queue: a plain byte (a whole UTF-8
  // character), or a sequence that begins with ESC. An ESC inside an
  // unfinished sequence ends it and starts anew; an unfinished sequence with
  // nothing after it for kEscapeWaitMs is taken as it stands.
  Key next(int64_t now_ms);
  // Room left in the queue.
  int room() const { return kQueue - size_; }

 private:
  static constexpr int kQueue = 256;
  unsigned char queue_[kQueue];
  int size_ = 0;
  int64_t last_at_ = 0;  // when the last bytes arrived

  Key take(int count, Kind kind);
  Key take(int count, Key key);
  // Bytes of the character that starts at queue_[at]; 0 while it is unfinished
  // and more may still come.
  int character_length(int at, bool waited) const;
};
