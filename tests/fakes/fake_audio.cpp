#include "fakes/fake_audio.h"

namespace {

FakeAudio* active = nullptr;
AudioStream* const kStream = reinterpret_cast<AudioStream*>(0x5eed);

const AudioEngine kEngine = {
    [] { active->calls.push_back("init"); },
    [](const char* path) -> AudioStream* {
      active->calls.push_back(std::string("open ") + path);
      return active->stream_opens ? kStream : nullptr;
    },
    [](bool on) { active->calls.push_back(on ? "analysis on" : "analysis off"); },
    [](AudioStream*) { active->calls.push_back("play"); },
    []() -> const float* { return active->spectrum; },
    [](AudioStream*) { active->calls.push_back("close stream"); },
    [] { active->calls.push_back("close"); },
};

}  // namespace

void FakeAudio::install() {
  active = this;
  use_audio_engine(&kEngine);
}
