/*
 * Starts the sound's threads with a 1 MiB stack and every signal blocked, and tells why a start
 * failed: a test mapping of that stack size that also fails means memory (std::bad_alloc),
 * otherwise ThreadStartError carries pthread_create's error text.
 */
#include "player/sound/thread_start.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace {
constexpr size_t kStack = 1 << 20;
}  // namespace

void throw_if_no_room_for_a_stack() {
  void* room = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  ::munmap(room, kStack);
}

void start_sound_thread(pthread_t& thread, void* (*run)(void*), void* arg) {
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  ::pthread_attr_setstacksize(&attr, kStack);
  // The new thread inherits the full mask blocked here; the caller's own mask is put back right
  // after the create.
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &saved);
  const int err = ::pthread_create(&thread, &attr, run, arg);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::pthread_attr_destroy(&attr);
  if (err == 0) return;
  // Out of memory, or else the system's limit of threads or processes.
  throw_if_no_room_for_a_stack();
  throw ThreadStartError(std::strerror(err));
}
