// POSIX: the threads and semaphores of the pool that reads ahead on a
// share, and whether the directory lies on one.
#include <pthread.h>
#include <semaphore.h>
#include <sys/vfs.h>

#include <cerrno>
#include <memory>

#include "platform/posix_calls.h"
#include "platform/threads.h"

namespace platform {

Semaphore::~Semaphore() {
  if (handle_ == nullptr) return;
  sem_t* semaphore = static_cast<sem_t*>(handle_);
  ::sem_destroy(semaphore);
  delete semaphore;
}

bool Semaphore::open(unsigned initial) {
  auto semaphore = std::make_unique<sem_t>();
  if (::sem_init(semaphore.get(), 0, initial) != 0) return false;
  handle_ = semaphore.release();
  return true;
}

void Semaphore::wait() {
  if (handle_ == nullptr) return;
  while (::sem_wait(static_cast<sem_t*>(handle_)) != 0 && errno == EINTR) {
  }
}

void Semaphore::post(unsigned count) {
  if (handle_ == nullptr) return;
  for (unsigned i = 0; i < count; ++i) ::sem_post(static_cast<sem_t*>(handle_));
}

namespace {

// A reader's stack: a File, a few locals; what a sanitizer adds fits too.
constexpr std::size_t kThreadStack = std::size_t{256} * 1024;

struct ThreadStart {
  void (*run)(void*);
  void* argument;
};

void* run_thread(void* start) {
  std::unique_ptr<ThreadStart> what(static_cast<ThreadStart*>(start));
  what->run(what->argument);
  return nullptr;
}

}  // namespace

bool Thread::start(void (*run)(void*), void* argument) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{run, argument});
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setstacksize(&attributes, kThreadStack);
  pthread_t thread{};
  int created = posix_calls.pthread_create(&thread, &attributes, run_thread, start.get());
  ::pthread_attr_destroy(&attributes);
  if (created != 0) return false;
  static_cast<void>(start.release());  // the thread owns it now
  handle_ = static_cast<std::intptr_t>(thread);
  started_ = true;
  return true;
}

void Thread::join() {
  if (!started_) return;
  started_ = false;
  ::pthread_join(static_cast<pthread_t>(handle_), nullptr);
}

bool current_directory_is_remote() {
  // The file systems whose every call goes to a server or to a process:
  // NFS, SMB and CIFS, SMB2, FUSE, Coda, AFS, 9P, Ceph, NCP.
  static constexpr unsigned long kRemote[] = {0x6969,     0x517B,     0xFF534D42, 0xFE534D42, 0x65735546,
                                              0x73757245, 0x5346414F, 0x01021997, 0x00C36400, 0x564C};
  struct statfs status {};
  if (posix_calls.statfs(".", &status) != 0) return false;  // then as a local disk
  for (unsigned long type : kRemote) {
    if (static_cast<unsigned long>(status.f_type) == type) return true;
  }
  return false;
}

}  // namespace platform
