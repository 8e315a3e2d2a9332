#include "fakes/fake_audio.h"

namespace {

FakeAudio* active = nullptr;
void record(const std::string& what) {
  if (active->log != nullptr) active->log->push_back(what);
}

AudioStream* const kStream = reinterpret_cast<AudioStream*>(0x5eed);

const AudioEngine kEngine = {
    [] { record("init"); },
    [](const char* path, bool (*keep_going)(), bool whole_sound) -> AudioStream* {
      record(std::string(whole_sound ? "open whole " : "open ") + path);
      if (keep_going != nullptr && !keep_going()) return nullptr;
      return active->stream_opens ? kStream : nullptr;
    },
    [](bool on) { record(on ? "analysis on" : "analysis off"); },
    [](AudioStream*) { record("play"); },
    []() -> const float* {
      record("spectrum");
      return active->spectrum;
    },
    [](AudioStream*) {
      // Recorded only when it says yes: asked every frame.
      const bool over = active->ends_after_frames >= 0 && active->ended_asks++ >= active->ends_after_frames;
      if (over) record("ended");
      return over;
    },
    [](AudioStream*) { record("close stream"); },
    [] { record("close"); },
    []() -> const char* { return "the fake stream does not open"; },
    [](AudioStream*) -> const char* { return active->stream_error; },
};

}  // namespace

void FakeAudio::install() {
  active = this;
  use_audio_engine(&kEngine);
}
