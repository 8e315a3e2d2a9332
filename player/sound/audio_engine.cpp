/*
 * Keeps one engine pointer, set by use_audio_engine and read by audio_engine.
 */
#include "player/sound/audio_engine.h"

namespace {
const AudioEngine* current = nullptr;
}  // namespace

void use_audio_engine(const AudioEngine* engine) {
  current = engine;
}

const AudioEngine& audio_engine() {
  // Needs use_audio_engine called first with a non-null engine.
  return *current;
}
