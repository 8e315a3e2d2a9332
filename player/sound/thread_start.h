// Starting the sound's own threads, and saying why one could not start.
#pragma once

#include <pthread.h>

#include <stdexcept>

// The sound's thread could not be started: the system's limit of threads or
// processes was reached (no room for its stack is std::bad_alloc instead).
class ThreadStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts run(arg) on a thread with a stack of 1 MiB (the codecs need little)
// and every signal blocked: signals stay the frame loop's. Throws
// std::bad_alloc or ThreadStartError when it cannot.
void start_sound_thread(pthread_t& thread, void* (*run)(void*), void* arg);

// Throws std::bad_alloc where there is not even room for such a thread's
// stack: where a thread did not start, that tells want of memory from a
// limit of threads.
void throw_if_no_room_for_a_stack();
