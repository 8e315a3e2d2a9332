// An audio engine for tests: no sound, a spectrum the test sets, and a log of
// the calls made, in order.
#pragma once

#include <string>
#include <vector>

#include "player/sound/audio_engine.h"

class FakeAudio final : public AudioEngine {
 public:
  float bands[kSpectrumBands] = {};  // what spectrum() returns
  bool stream_opens = true;
  int ends_after_frames = -1;  // ended() says yes from its (n + 1)-th call on; never when < 0
  int ended_asks = 0;
  const char* failure = nullptr;            // what stream_error() says once the stream ended
  std::vector<std::string>* log = nullptr;  // where calls are recorded, in order

  void init() override;
  AudioStream* open_stream(const char* path, const std::function<bool()>& keep_going,
                           SoundLength length) override;
  void set_analysis(bool on) override;
  void play(AudioStream* stream) override;
  const float* spectrum() override;
  bool ended(AudioStream* stream) override;
  void close_stream(AudioStream* stream) override;
  void close() override;
  const char* open_error() override;
  const char* stream_error(AudioStream* stream) override;

 private:
  void record(const std::string& what);
};
