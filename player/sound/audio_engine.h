// The sound seam of the player: what the frame loop asks of whatever plays the
// file. The real engine (libsndfile, SDL2, KissFFT) and the test fakes both
// derive from it; the frame loop is handed one and does not know which.
#pragma once

#include <functional>

struct AudioStream;  // opaque, owned by the engine

inline constexpr int kSpectrumBands = 512;  // band k covers k * 44100 / 1024 Hz; band 0 is DC
// What recent_samples gives at most: the ring keeps this much and the
// device's buffers behind what it hands over.
inline constexpr int kMostRecentSamples = 8192;

// How much of a sound file plays, and so what the file may be.
enum class SoundLength {
  // At most its first 60 seconds; a regular file (the show without arguments,
  // of plumatide.WAV, always runs 60 seconds).
  kFirst60Seconds,
  // All of it, for as long as it lasts; a pipe or a device is read as a
  // stream too, and "-" is standard input.
  kWhole,
};

class AudioEngine {
 public:
  AudioEngine() = default;
  virtual ~AudioEngine() = default;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // Prepares playback at 44100 Hz. Failures show up as a stream that will not open.
  virtual void init() = 0;
  // Opens the named sound file, to play as much of it as length says; null
  // when it cannot be opened. While it waits or reads it asks keep_going
  // (when set) every few milliseconds, and gives up, with null, as soon as
  // that says no.
  virtual AudioStream* open_stream(const char* path, const std::function<bool()>& keep_going,
                                   SoundLength length) = 0;
  // Switches the spectrum analysis of what is playing on or off.
  virtual void set_analysis(bool on) = 0;
  // Starts playback, which then runs by itself.
  virtual void play(AudioStream* stream) = 0;
  // The current spectrum: kSpectrumBands values, lowest band first, always valid
  // (all zero before playback, after the end and while the analysis is off).
  virtual const float* spectrum() = 0;
  // The count samples (mono, 44100 Hz) up to the position the spectrum is
  // taken at, zeros before the start and after the end, for an analysis of
  // one's own (a longer window than the spectrum's); count at most
  // kMostRecentSamples. False, with out all zeros, where spectrum() would be
  // all zeros too; an engine that keeps no samples always says false.
  virtual bool recent_samples(float* out, int count) {
    for (int n = 0; n < count; ++n) out[n] = 0.0f;
    return false;
  }
  // True once the last sample of the sound has been handed to the output.
  virtual bool ended(AudioStream* stream) = 0;
  virtual void close_stream(AudioStream* stream) = 0;
  virtual void close() = 0;
  // Why the last open_stream gave null, in a few words ("No such file or
  // directory", "unknown file format", ...).
  virtual const char* open_error() = 0;
  // Why the stream ended before the end of its sound (a read or decoding
  // error), once it has ended; null when it has not, or ended whole.
  virtual const char* stream_error(AudioStream* stream) = 0;
  // Instead of init and open_stream: a stream of what a sound source carries
  // (a device name, a sound server's source name, or empty for the default
  // source), shown as it comes and never played; it ends when the source goes
  // away. Null when it cannot be opened (open_error then says why); an
  // engine that cannot capture always gives null.
  virtual AudioStream* open_capture(const char* /*source*/) { return nullptr; }
  // Holds playback (and so the spectrum's position) still, or lets it go on.
  virtual void pause(AudioStream* /*stream*/, bool /*paused*/) {}
  // Moves playback of a file played whole by seconds (back where negative),
  // kept within the sound; false where the sound cannot seek (a stream, a
  // capture, the demo's first 60 seconds).
  virtual bool seek(AudioStream* /*stream*/, double /*seconds*/) { return false; }
  // Where playback stands in the sound, in seconds of the sound's own time.
  virtual double played_seconds(AudioStream* /*stream*/) { return 0.0; }
  // The sound's length in seconds, or negative where it is not known (a
  // stream).
  virtual double length_seconds(AudioStream* /*stream*/) { return -1.0; }
};
