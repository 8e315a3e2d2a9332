// SDL's output of a sound: the audio callback hands the ring's samples to the
// device, and says where playback stands, so that the analysis can follow it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "player/sound/sample_ring.h"

class SdlOutput {
 public:
  SdlOutput() = default;
  // Holds the callback off for good, without closing the device: a show ended
  // by Escape leaves that to the end of the process.
  ~SdlOutput();
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  // Opens the default device of the driver SDL started: 44100 Hz mono floats,
  // whatever the device wants converted by SDL. False when none opens.
  bool open();
  bool is_open() const { return device_ != 0; }
  // On an open device, starts handing ring's samples from its start; the
  // callback is held off while it is set.
  void play(SampleRing* ring);
  // Stops handing samples (the device then takes nothing), and goes on.
  void pause();
  void resume();
  // Forgets the ring, the callback held off meanwhile.
  void detach();
  // The position analysed: where the last callback started, plus the time
  // since, at most one buffer on and never past what was handed over.
  uint64_t position(const SampleRing& ring) const;
  void close();

  // Where playback stands, shared with SDL's audio thread without a lock: the
  // callback stores the first sample of the buffer it hands over and the time
  // it did, packed into one atomic word (time in microseconds since playback
  // started, modulo 2^32; position modulo 2^32 in the low 32 bits, made whole
  // again from the ring's count of samples handed over).
  struct PlayState {
    std::atomic<uint64_t> mark{0};
    std::chrono::steady_clock::time_point origin;
    SampleRing* ring = nullptr;  // set and cleared while the callback is held off
    uint64_t next = 0;           // the audio thread's own: first sample of the next buffer
  };

 private:
  uint32_t device_ = 0;  // SDL's audio device, 0 when none is open
  PlayState state_;      // the callback's, through its user data
};

// What the audio callback does, apart from SDL: hands the next n samples of
// state's ring into out (silence where there are none) and marks where they
// start.
void hand_samples(SdlOutput::PlayState& state, float* out, uint64_t n);
