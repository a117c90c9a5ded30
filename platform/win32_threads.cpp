// Win32: the threads and semaphores of the pool that reads ahead on a
// share, and whether the directory lies on one.
#include <windows.h>

#include <memory>

#include "platform/threads.h"
#include "platform/win32_calls.h"
#include "platform/win32_io.h"

namespace platform {

Semaphore::~Semaphore() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}

bool Semaphore::open(unsigned initial) {
  HANDLE semaphore = ::CreateSemaphoreW(nullptr, static_cast<LONG>(initial), 0x7FFFFFFF, nullptr);
  if (semaphore == nullptr) return false;
  handle_ = semaphore;
  return true;
}

void Semaphore::wait() {
  if (handle_ != nullptr) ::WaitForSingleObject(handle_, INFINITE);
}

void Semaphore::post(unsigned count) {
  if (handle_ != nullptr && count > 0) ::ReleaseSemaphore(handle_, static_cast<LONG>(count), nullptr);
}

namespace {

// A reader's stack: a File, a path, a few locals.
constexpr SIZE_T kThreadStack = 64 * 1024;

struct ThreadStart {
  void (*run)(void*);
  void* argument;
};

DWORD WINAPI run_thread(LPVOID start) {
  std::unique_ptr<ThreadStart> what(static_cast<ThreadStart*>(start));
  what->run(what->argument);
  return 0;
}

}  // namespace

bool Thread::start(void (*run)(void*), void* argument) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{run, argument});
  HANDLE thread = win32_calls.CreateThread(nullptr, kThreadStack, run_thread, start.get(),
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  static_cast<void>(start.release());  // the thread owns it now
  handle_ = stored(thread);
  started_ = true;
  return true;
}

void Thread::join() {
  if (!started_) return;
  started_ = false;
  ::WaitForSingleObject(handle_of(handle_), INFINITE);
  ::CloseHandle(handle_of(handle_));
}

bool current_directory_is_remote() {
  std::wstring root = root_of(listed_directory()).spelling;
  return !root.empty() && win32_calls.GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

}  // namespace platform
