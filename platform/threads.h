// The few thread primitives the head reader needs, one implementation per
// platform. Only what Windows XP has: threads, counting semaphores and
// waits, nothing else.
#ifndef KALVERO_PLATFORM_THREADS_H
#define KALVERO_PLATFORM_THREADS_H

#include <cstdint>

namespace platform {

class Semaphore {
 public:
  Semaphore() = default;
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // False when the system has no semaphore to give.
  bool open(unsigned initial);
  void wait();
  void post(unsigned count = 1);

 private:
  void* handle_ = nullptr;
};

class Thread {
 public:
  Thread() = default;
  ~Thread() { join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs run(argument) on a new thread with a small stack; false when no
  // thread can be started.
  bool start(void (*run)(void*), void* argument);
  // Waits until the thread has ended; nothing when none was started.
  void join();

 private:
  std::intptr_t handle_ = 0;
  bool started_ = false;
};

// Whether the current directory lies on a network or user-space file
// system, where every call waits for a server.
bool current_directory_is_remote();

}  // namespace platform

#endif  // KALVERO_PLATFORM_THREADS_H
