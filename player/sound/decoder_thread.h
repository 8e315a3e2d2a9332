// A sound being played: its reader, and the thread that opens it and keeps
// its ring of samples filled ahead of playback.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "player/sound/audio_engine.h"
#include "player/sound/sample_ring.h"
#include "player/sound/sound_decoder.h"

struct AudioStream {
  SoundReader reader;
  SampleRing ring;
  std::string path;  // what to open; "-" with SoundLength::kWhole is standard input
  SoundLength length = SoundLength::kFirst60Seconds;
  bool captured = false;  // filled by a capture device: no reader, no decoder thread
  uint64_t longest = 0;  // samples that play at most
  std::atomic<bool> stop{false};
  // A regular file played whole can seek: its decoder stays on at the end of
  // the sound, for a seek back. Set with opening, under opening_mutex, as is
  // the sound's length in seconds (negative where not known).
  bool seekable = false;
  double seconds = -1.0;
  // The sound's time, in samples, the frame loop asks playback to go to; -1
  // when none is asked for. The decoder takes it.
  std::atomic<int64_t> seek_to{-1};
  std::atomic<bool> decoder_done{false};
  pthread_t decoder{};

  // The decoder's thread opens the sound first (a slow pipe can keep it
  // waiting), and says here how that went.
  enum class Opening { kWaiting, kOpened, kFailed };
  std::mutex opening_mutex;
  std::condition_variable opened;
  Opening opening = Opening::kWaiting;  // under opening_mutex
  std::string open_error;               // under opening_mutex
  bool out_of_memory = false;           // under opening_mutex
  // Why decoding stopped before the end; written before ring.finished.
  std::string decode_error;
};

// Opens the sound and decodes it ahead, on a thread of its own. Opening can
// wait (a named pipe with no writer, a stream whose header comes slowly): it
// happens on that thread, while this one asks keep_going (when set) every few
// milliseconds. Null, with the reason in error, when it cannot be opened or
// keep_going said no ("interrupted"). Throws std::bad_alloc when opening ran
// out of memory, and what start_sound_thread throws.
AudioStream* start_decoding(const char* path, SoundLength length,
                            const std::function<bool()>& keep_going, std::string& error);

// Stops the decoder and frees the stream. A decoder blocked reading a pipe
// that never ends or speaks is left to the end of the process, with its
// stream, rather than waited for.
void finish_decoding(AudioStream* stream);
