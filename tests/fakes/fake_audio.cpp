/*
 * Implements the test audio engine by logging each call's label into the optional shared log and
 * answering from public fields the test sets. No sound plays. open_stream logs the path, asks
 * keep_going, then returns the dummy stream or nullptr according to stream_opens. ended counts its
 * calls against ends_after_frames.
 */
#include "fakes/fake_audio.h"

namespace {
// Fake methods ignore their stream argument, so this pointer only has to be non-null.
AudioStream* const kStream = reinterpret_cast<AudioStream*>(0x5eed);
}  // namespace

void FakeAudio::record(const std::string& what) {
  if (log != nullptr) log->push_back(what);
}

void FakeAudio::init() {
  record("init");
}

AudioStream* FakeAudio::open_stream(const char* path, const std::function<bool()>& keep_going,
                                    SoundLength length) {
  record(std::string(length == SoundLength::kWhole ? "open whole " : "open ") + path);
  // The open is logged before keep_going is asked, so a cancelled open still shows in the log; an
  // empty keep_going never cancels.
  if (keep_going && !keep_going()) return nullptr;
  return stream_opens ? kStream : nullptr;
}

void FakeAudio::set_analysis(bool on) {
  record(on ? "analysis on" : "analysis off");
}

void FakeAudio::play(AudioStream*) {
  record("play");
}

const float* FakeAudio::spectrum() {
  record("spectrum");
  return bands;
}

bool FakeAudio::ended(AudioStream*) {
  // Recorded only when it says yes: asked every frame.
  const bool over = ends_after_frames >= 0 && ended_asks++ >= ends_after_frames;
  if (over) record("ended");
  return over;
}

void FakeAudio::close_stream(AudioStream*) {
  record("close stream");
}

void FakeAudio::close() {
  record("close");
}

const char* FakeAudio::open_error() {
  return "the fake stream does not open";
}

const char* FakeAudio::stream_error(AudioStream*) {
  return failure;
}
