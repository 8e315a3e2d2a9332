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

// Reads at their times, and the kinds of keys that must come of them by end_ms.
struct Case {
  const char* what;
  std::vector<Read> reads;
  int64_t end_ms;
  std::vector<Kind> want;
};

TEST(KeyParser, OneKeyPerPollAndOnlyALoneEscapeIsTheEscapeKey) {
  const Kind E = Kind::kEscape, O = Kind::kOther, L = Kind::kRedraw;
  const Kind P = Kind::kPause, Q = Kind::kQuit, H = Kind::kHelp, LT = Kind::kLeft,
             RT = Kind::kRight;
  const Case cases[] = {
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

// The terminal's answers to the questions the console asks come in among the
// keys, whole or split by the link, early or late, or malformed: each is taken
// whole, as an answer or as one other key, and none is ever the Escape key or
// comes out as typed keys.
TEST(KeyParser, TheTerminalsAnswersAreNeverKeys) {
  const Kind E = Kind::kEscape, O = Kind::kOther, M = Kind::kModeReport,
             D = Kind::kDeviceAttributes, H = Kind::kHelp, P = Kind::kPositionReport;
  const Case cases[] = {
      {"a mode report, then the attributes", {{"\033[?69;2$y\033[?64;1;2;6;22c", 0}}, 300, {M, D}},
      {"a short attributes answer (tmux, st)", {{"\033[?6c", 0}}, 300, {D}},
      {"split byte by byte",
       {{"\033", 0}, {"[", 10}, {"?69;", 20}, {"1$", 40}, {"y", 60}}, 300, {M}},
      {"split 400 ms apart, past the Escape key's wait",
       {{"\033[?69", 0}, {";2$y", 400}}, 800, {M}},
      {"late, among keys, an Escape behind it", {{"a\033[?69;1$y\033", 0}}, 300, {O, M, E}},
      {"cut short by the Escape key", {{"\033[?69;2", 0}, {"\033", 50}}, 400, {O, E}},
      {"an unfinished answer is not the Escape key, nor its rest keys",
       {{"\033[?6", 0}}, 1500, {O}},
      {"malformed: no value", {{"\033[?69;$y", 0}}, 300, {O}},
      {"malformed: no mode", {{"\033[?;2$y", 0}}, 300, {O}},
      {"malformed: three numbers", {{"\033[?69;2;3$y", 0}}, 300, {O}},
      {"malformed: no dollar", {{"\033[?69;2y", 0}}, 300, {O}},
      {"not an answer: a question mark typed after a key", {{"\033[A?", 0}}, 300, {O, H}},
      {"the cursor's position, among keys", {{"x\033[50;80Rq", 0}}, 300, {O, P, Kind::kQuit}},
      {"the cursor's position split", {{"\033[5", 0}, {"0;80R", 30}}, 300, {P}},
      {"malformed positions", {{"\033[50R\033[;80R\033[5;0;1R", 0}}, 300, {O, O, O}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_taken(c.reads, c.end_ms), c.want) << c.what;

  // A mode report carries its mode and value.
  KeyParser keys;
  const std::string report = "\033[?69;2$y\033[?1000;0$y";
  keys.add(report.data(), static_cast<int>(report.size()), 0);
  KeyParser::Key k = keys.next(0);
  EXPECT_EQ(k.kind, Kind::kModeReport);
  EXPECT_EQ(k.mode, 69);
  EXPECT_EQ(k.value, 2);
  k = keys.next(0);
  EXPECT_EQ(k.mode, 1000);
  EXPECT_EQ(k.value, 0);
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
