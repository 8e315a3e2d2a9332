// An audio engine for tests: no sound, a spectrum the test sets, and a log of
// the calls made, in order.
#pragma once

#include <string>
#include <vector>

#include "player/sound/audio_engine.h"

struct FakeAudio {
  float spectrum[kSpectrumBands] = {};
  bool stream_opens = true;
  int ends_after_frames = -1;  // ended() says yes from its (n + 1)-th call on; never when < 0
  int ended_asks = 0;
  const char* stream_error = nullptr;  // what stream_error() says once the stream ended
  std::vector<std::string>* log = nullptr;  // where calls are recorded, in order

  // Installs this fake as the player's engine (one at a time).
  void install();
};
