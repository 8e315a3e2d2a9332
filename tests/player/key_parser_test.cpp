#include "player/terminal/key_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
  std::string bytes;
  int64_t at_ms;
};

using Kind = KeyParser::Kind;

// Feeds the reads at their times and takes one key per 10 ms poll, as the
// player does, until end_ms; returns the kinds of the keys taken, in order.
std::vector<Kind> keys_taken(const std::vector<Read>& reads, int64_t end_ms) {
  KeyParser keys;
  std::vector<Kind> taken;
  size_t next_read = 0;
  for (int64_t now = 0; now <= end_ms; now += 10) {
    while (next_read < reads.size() && reads[next_read].at_ms <= now) {
      const Read& r = reads[next_read++];
      keys.add(r.bytes.data(), static_cast<int>(r.bytes.size()), r.at_ms);
    }
    const KeyParser::Key k = keys.next(now);
    if (k.kind != Kind::kNone) taken.push_back(k.kind);
  }
  return taken;
}

TEST(KeyParser, OneKeyPerPollAndOnlyALoneEscapeIsTheEscapeKey) {
  const Kind E = Kind::kEscape, O = Kind::kOther, L = Kind::kRedraw;
  const Kind P = Kind::kPause, Q = Kind::kQuit, H = Kind::kHelp, LT = Kind::kLeft,
             RT = Kind::kRight;
  struct Case {
    const char* what;
    std::vector<Read> reads;
    int64_t end_ms;
    std::vector<Kind> want;
  } cases[] = {
      {"lone ESC after the wait", {{"\033", 0}}, 200, {E}},
      {"lone ESC, wait not over", {{"\033", 0}}, 90, {}},
      {"cursor up", {{"\033[A", 0}}, 300, {O}},
      {"F1 as SS3", {{"\033OP", 0}}, 300, {O}},
      {"Home as ESC [ 1 ~", {{"\033[1~", 0}}, 300, {O}},
      {"F5 with parameters", {{"\033[15;2~", 0}}, 300, {O}},
      {"sequence split across reads", {{"\033", 0}, {"[", 5}, {"1", 8}, {"~", 12}}, 300, {O}},
      {"cursor up split 30 ms apart (slow link)", {{"\033", 0}, {"[A", 30}}, 300, {O}},
      {"Alt+x", {{"\033x", 0}}, 300, {O}},
      {"Alt+[ alone, then Escape: the ESC starts anew", {{"\033[", 0}, {"\033", 500}}, 800, {O, E}},
      {"ESC O, then Escape", {{"\033O", 0}, {"\033", 500}}, 800, {O, E}},
      {"plain keys, one per poll", {{"ab\r", 0}}, 300, {O, O, O}},
      {"Escape behind other keys ends when its turn comes", {{"ab\033", 0}}, 300, {O, O, E}},
      {"arrow then lone ESC in one read", {{"\033[B\033", 0}}, 300, {O, E}},
      {"Escape pressed twice", {{"\033\033", 0}}, 300, {E, E}},
      {"a two-byte character is one key", {{"\xC3\xA9", 0}}, 300, {O}},
      {"Ctrl-L redraws", {{"\x0C", 0}}, 100, {L}},
      {"a broken character does not swallow the Escape behind it", {{"\xC3\033", 0}}, 300, {O, E}},
      {"nor a broken three-byte one", {{"\xE2\x80\033", 0}}, 300, {O, E}},
      {"Alt with a broken character, then Escape", {{"\033\xC3\033", 0}}, 300, {O, E}},
      {"a character split across reads", {{"\xE2", 0}, {"\x82\xAC", 20}}, 300, {O}},
      {"the viewer's keys", {{" qQ?", 0}}, 300, {P, Q, Q, H}},
      {"arrows in either cursor-key mode", {{"\033[D\033OC\033[C\033OD", 0}}, 300, {LT, RT, RT, LT}},
      {"arrows with a modifier, Alt+space and Alt+q are other keys",
       {{"\033[1;5D\033 \033q", 0}}, 300, {O, O, O}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_taken(c.reads, c.end_ms), c.want) << c.what;
}

TEST(KeyParser, AFullQueueKeepsTheRestForLater) {
  KeyParser keys;
  const std::string many(300, 'x');
  const int taken = keys.add(many.data(), static_cast<int>(many.size()), 0);
  EXPECT_LT(taken, 300);
  EXPECT_EQ(keys.room(), 0);
  EXPECT_EQ(keys.next(0).kind, Kind::kOther);
  EXPECT_EQ(keys.room(), 1);
}

}  // namespace
