// A file server's wait, preloaded into Kalvero and into the floor alike:
// every opening and every read of a file (not of a directory) waits
// KALVERO_LATENCY_US microseconds, as a call over SMB or NFS does, and
// statfs() says the directory lies on NFS.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void wait_for_the_server() {
  static const long microseconds = [] {
    const char* value = std::getenv("KALVERO_LATENCY_US");
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0L;
  }();
  if (microseconds <= 0) return;
  timespec left{microseconds / 1000000, (microseconds % 1000000) * 1000};
  int saved = errno;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = saved;
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

int waited_open(const char* real_name, const char* path, int flags, mode_t mode) {
  if ((flags & O_DIRECTORY) == 0) wait_for_the_server();
  return next<OpenFunction>(real_name)(path, flags, mode);
}

int waited_openat(const char* real_name, int directory, const char* path, int flags, mode_t mode) {
  if ((flags & O_DIRECTORY) == 0) wait_for_the_server();
  return next<OpenAtFunction>(real_name)(directory, path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return waited_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return waited_open("open64", path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return waited_openat("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return waited_openat("openat64", directory, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  wait_for_the_server();
  return real(fd, buffer, size);
}

// The fortified forms that an optimised build calls instead; their names
// are the C library's, reserved as they are.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) { return read(fd, buffer, size); }
int __open_2(const char* path, int flags) { return waited_open("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return waited_open("open64", path, flags, 0); }
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

int statfs(const char* path, struct statfs* status) {
  static const auto real = next<int (*)(const char*, struct statfs*)>("statfs");
  int result = real(path, status);
  if (result == 0) status->f_type = 0x6969;  // NFS
  return result;
}

}  // extern "C"
