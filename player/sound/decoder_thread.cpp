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
    s->open_error = error;
    s->out_of_memory = out_of_memory;
  }
  s->opened.notify_all();
  return ok;
}

// The decoder thread: opens the sound, keeps the ring filled ahead of what
// was handed over, and says when the sound is over. It touches nothing but
// its stream.
void* decode_ahead(void* stream) {
  auto* s = static_cast<AudioStream*>(stream);
  if (!open_sound(s)) {
    s->decoder_done.store(true, std::memory_order_release);
    return nullptr;
  }
  SampleRing& ring = s->ring;
  // A stream is read in small pieces, as its sound arrives; whether it is
  // live is judged from how fast that is (a sound of one's own only: the
  // piece always plays whole).
  const bool arrives = s->reader.is_stream();
  const uint64_t piece_size = arrives ? 1024 : 4096;
  StreamPace pace = arrives && s->length == SoundLength::kWhole ? StreamPace::kUndecided
                                                               : StreamPace::kAsFastAsRead;
  const auto opened_at = std::chrono::steady_clock::now();
  float piece[4096];
  while (!s->stop.load(std::memory_order_relaxed)) {
    const uint64_t written = ring.written.load(std::memory_order_relaxed);
    if (written >= s->longest) break;
    const uint64_t room = ring.handed.load(std::memory_order_acquire) + SampleRing::kCapacity -
                          SampleRing::kKept - written;
    const uint64_t want = std::min({room, piece_size, s->longest - written});
    if (want < piece_size / 4 && want < s->longest - written) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // full: playback catches up
      continue;
    }
    const size_t got = s->reader.read(piece, want);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i)
      ring.slots[(written + i) % SampleRing::kCapacity].store(piece[i], std::memory_order_relaxed);
    ring.written.store(written + got, std::memory_order_release);
    if (pace == StreamPace::kUndecided) {
      const std::chrono::duration<double> since = std::chrono::steady_clock::now() - opened_at;
      pace = judge_stream_pace(since.count(), static_cast<double>(written + got) / kSampleRate);
      if (pace == StreamPace::kLive) ring.live.store(true, std::memory_order_relaxed);
    }
  }
  s->decode_error = s->reader.error();
  ring.finished.store(true, std::memory_order_release);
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
