// SDL's capture of a sound source (a microphone, or a sound server's monitor
// of what a sink plays): its callback writes what it hears into a ring, the
// newest last, for the analysis; nothing is played.
#pragma once

#include <cstdint>
#include <string>

#include "player/sound/sample_ring.h"

class SdlCapture {
 public:
  SdlCapture() = default;
  // Holds the callback off for good (the device is closed at the end of the
  // process when the show was ended by Escape).
  ~SdlCapture();
  SdlCapture(const SdlCapture&) = delete;
  SdlCapture& operator=(const SdlCapture&) = delete;

  // On SDL's audio, started: opens source at 44100 Hz mono, converted by SDL,
  // to write into ring. source is a capture device's name as SDL lists it,
  // or, where none is so named, a sound server's source name, which the
  // server was told before SDL's audio started (see capture_source_env);
  // empty, the default source. False, with why, when it does not open.
  bool open(const std::string& source, SampleRing* ring, std::string& why);
  void start();
  // The source went away (unplugged, unloaded, the server ended).
  bool lost() const;
  void close();

 private:
  uint32_t device_ = 0;  // SDL's capture device; its callback's user data is the ring
};

// Tells the sound server's client library which source to record from when
// the default is opened: a PulseAudio (or pipewire-pulse) source name. Must
// come before SDL's audio starts.
void capture_source_env(const std::string& source);
