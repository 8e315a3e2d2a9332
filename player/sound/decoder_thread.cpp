#include "player/sound/decoder_thread.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "player/sound/thread_start.h"

namespace {

// Opens the stream's sound on the decoder's thread; says how it went.
bool open_sound(AudioStream* s) {
  std::string error;
  const auto go_on = [s] { return !s->stop.load(std::memory_order_relaxed); };
  bool ok = false, out_of_memory = false;
  try {
    const bool whole = s->length == SoundLength::kWhole;
    ok = whole && s->path == "-" ? s->reader.open_stream(STDIN_FILENO, error, go_on)
                                 : s->reader.open_file(s->path.c_str(), whole, error, go_on);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;  // said on the frame loop's thread, which waits for this
  }
  {
    const std::lock_guard<std::mutex> lock(s->opening_mutex);
    s->opening = ok ? AudioStream::Opening::kOpened : AudioStream::Opening::kFailed;
    s->seconds = ok ? s->reader.length_seconds() : -1.0;
    s->seekable = s->length == SoundLength::kWhole && s->seconds >= 0.0;
    s->open_error = error;
    s->out_of_memory = out_of_memory;
  }
  s->opened.notify_all();
  return ok;
}

// The end of what the decoder writes: why it ended early (if it did), then
// that it ended.
void mark_end(AudioStream* s) {
  s->decode_error = s->reader.error();
  s->ring.finished.store(true, std::memory_order_release);
}

// Goes to the sound's time target (in samples), asked for by the frame loop:
// the sound from there is written on from where the ring stands, and playback
// jumps there. False where the reader cannot seek.
bool jump(AudioStream* s, int64_t target) {
  if (!s->reader.seek(static_cast<double>(target) / kSampleRate)) return false;
  SampleRing& ring = s->ring;
  ring.finished.store(false, std::memory_order_release);  // more is coming
  ring.jump(ring.written.load(std::memory_order_relaxed), static_cast<uint64_t>(target));
  return true;
}

// The decoder thread: opens the sound, keeps the ring filled ahead of what
// was handed over, and says when the sound is over; a file that can seek
// keeps it on at the end, for a seek back. It touches nothing but its stream.
void* decode_ahead(void* stream) {
  auto* s = static_cast<AudioStream*>(stream);
  if (!open_sound(s)) {
    s->decoder_done.store(true, std::memory_order_release);
    return nullptr;
  }
  SampleRing& ring = s->ring;
  // A stream is read in small pieces, as its sound arrives; whether it is
  // live is judged from how fast that is (a user's sound only: the demo
  // always plays whole).
  const bool arrives = s->reader.is_stream();
  const uint64_t piece_size = arrives ? 1024 : 4096;
  StreamPace pace = arrives && s->length == SoundLength::kWhole ? StreamPace::kUndecided
                                                               : StreamPace::kAsFastAsRead;
  const auto opened_at = std::chrono::steady_clock::now();
  float piece[4096];
  bool at_end = false;
  while (!s->stop.load(std::memory_order_relaxed)) {
    const int64_t target = s->seek_to.exchange(-1, std::memory_order_acq_rel);
    if (target >= 0 && jump(s, target)) at_end = false;
    if (at_end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waits for a seek back
      continue;
    }
    const uint64_t written = ring.written.load(std::memory_order_relaxed);
    size_t got = 0;
    if (written < s->longest) {
      const uint64_t room = ring.handed.load(std::memory_order_acquire) + SampleRing::kCapacity -
                            SampleRing::kKept - written;
      const uint64_t want = std::min({room, piece_size, s->longest - written});
      if (want < piece_size / 4 && want < s->longest - written) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // full: playback catches up
        continue;
      }
      got = s->reader.read(piece, want);
    }
    if (got == 0) {  // the end of the sound, or as much of it as plays
      mark_end(s);
      if (!s->seekable) break;
      at_end = true;
      continue;
    }
    for (size_t i = 0; i < got; ++i)
      ring.slots[(written + i) % SampleRing::kCapacity].store(piece[i], std::memory_order_relaxed);
    ring.written.store(written + got, std::memory_order_release);
    if (pace == StreamPace::kUndecided) {
      const std::chrono::duration<double> since = std::chrono::steady_clock::now() - opened_at;
      pace = judge_stream_pace(since.count(), static_cast<double>(written + got) / kSampleRate);
      if (pace == StreamPace::kLive) ring.live.store(true, std::memory_order_relaxed);
    }
  }
  if (!ring.finished.load(std::memory_order_relaxed)) mark_end(s);
  s->decoder_done.store(true, std::memory_order_release);
  return nullptr;
}

}  // namespace

AudioStream* start_decoding(const char* path, SoundLength length,
                            const std::function<bool()>& keep_going, std::string& error) {
  auto stream = std::make_unique<AudioStream>();
  stream->path = path;
  stream->length = length;
  stream->longest =
      length == SoundLength::kWhole ? UINT64_MAX : static_cast<uint64_t>(kSampleCount);
  start_sound_thread(stream->decoder, decode_ahead, stream.get());
  std::unique_lock<std::mutex> lock(stream->opening_mutex);
  while (stream->opening == AudioStream::Opening::kWaiting) {
    lock.unlock();
    const bool go_on = !keep_going || keep_going();
    lock.lock();
    if (!go_on && stream->opening == AudioStream::Opening::kWaiting) {
      lock.unlock();
      error = "interrupted";
      finish_decoding(stream.release());
      return nullptr;
    }
    stream->opened.wait_for(lock, std::chrono::milliseconds(5));
  }
  const bool ok = stream->opening == AudioStream::Opening::kOpened;
  const bool out_of_memory = stream->out_of_memory;
  error = stream->open_error;
  lock.unlock();
  if (!ok) {
    finish_decoding(stream.release());
    if (out_of_memory) throw std::bad_alloc();
    return nullptr;
  }
  return stream.release();
}

void finish_decoding(AudioStream* stream) {
  stream->stop.store(true, std::memory_order_relaxed);
  for (int waited = 0; waited < 40 && !stream->decoder_done.load(std::memory_order_acquire);
       ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!stream->decoder_done.load(std::memory_order_acquire)) {
    ::pthread_detach(stream->decoder);
    return;
  }
  ::pthread_join(stream->decoder, nullptr);
  delete stream;
}
