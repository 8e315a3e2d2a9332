// The sound seam of the player: what the frame loop asks of whatever plays the
// file. The real engine (libsndfile, SDL2, KissFFT) and the test fakes both fill
// this table; the frame loop does not know which one it talks to.
#pragma once

struct AudioStream;  // opaque, owned by the engine

inline constexpr int kSpectrumBands = 512;  // band k covers k * 44100 / 1024 Hz; band 0 is DC

struct AudioEngine {
  // Prepares playback at 44100 Hz. Failures show up as a stream that will not open.
  void (*init)();
  // Opens the named sound file; null when it cannot be opened. With
  // whole_sound false it is the piece: a regular file, of which at most 60
  // seconds play. With whole_sound true all of it plays, and it may be a pipe
  // or a device read as a stream; "-" is standard input. While it waits or
  // reads it asks keep_going (when not null) every few milliseconds, and gives
  // up, with null, as soon as that says no.
  AudioStream* (*open_stream)(const char* path, bool (*keep_going)(), bool whole_sound);
  // Switches the spectrum analysis of what is playing on or off.
  void (*set_analysis)(bool on);
  // Starts playback, which then runs by itself.
  void (*play)(AudioStream* stream);
  // The current spectrum: kSpectrumBands values, lowest band first, always valid
  // (all zero before playback, after the end and while the analysis is off).
  const float* (*spectrum)();
  // True once the last sample of the sound has been handed to the output.
  bool (*ended)(AudioStream* stream);
  void (*close_stream)(AudioStream* stream);
  void (*close)();
  // Why the last open_stream gave null, in a few words ("No such file or
  // directory", "unknown file format", ...).
  const char* (*open_error)();
  // Why the stream ended before the end of its sound (a read or decoding
  // error), once it has ended; null when it has not, or ended whole.
  const char* (*stream_error)(AudioStream* stream);
};

// The engine the player uses; set once where the program is wired.
void use_audio_engine(const AudioEngine* engine);
const AudioEngine& audio_engine();
