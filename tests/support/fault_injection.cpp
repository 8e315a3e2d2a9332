// Loaded into a program under test with LD_PRELOAD, it makes chosen requests
// for resources fail, so that what the program does then is tested for
// certain instead of by guessing a limit that fails them on this machine:
//   PLUMATIDE_FAIL_THREADS_FROM=N  the N-th pthread_create (counting from 1)
//                                  and every later one fail with EAGAIN;
//   PLUMATIDE_FAIL_NEW_OVER=BYTES  operator new of more than BYTES throws
//                                  std::bad_alloc.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

long setting(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atol(v) : -1;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*start)(void*), void* arg) {
  static std::atomic<long> made{0};
  const long from = setting("PLUMATIDE_FAIL_THREADS_FROM");
  if (from > 0 && ++made >= from) return EAGAIN;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attr, start, arg);
}

void* operator new(std::size_t size) {
  static const long over = setting("PLUMATIDE_FAIL_NEW_OVER");
  if (over >= 0 && size > static_cast<std::size_t>(over)) throw std::bad_alloc();
  void* p = std::malloc(size != 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
