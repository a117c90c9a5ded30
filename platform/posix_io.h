// What every part of the POSIX platform layer does the same way: which
// errors mean "not there", calls made again when interrupted, writes
// made whole, descriptors closed once. For the platform's POSIX files alone.
#ifndef KALVERO_PLATFORM_POSIX_IO_H
#define KALVERO_PLATFORM_POSIX_IO_H

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/posix_calls.h"

namespace platform {

inline int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// A write past the file-size limit must fail with EFBIG like any other write
// error, so that it is reported, instead of killing the process.
void ignore_file_size_signal();

// The errors that say an entry is not there, or not for us: absent, not a
// regular file, denied to this user, locked by another program. Every
// other error is a fault of the disk or the share.
bool means_not_there(int error);
OpenResult failure_of(int error);
// What an error number tells the shop.
Failure failure_kind(int error);

// Writes all `size` bytes to `fd`, however few each call takes.
bool write_all(int fd, const char* data, std::size_t size);

// Makes `call` again while it is interrupted; gives its last result.
template <typename Call>
auto interrupted_again(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// open() with O_NONBLOCK, O_NOCTTY and O_CLOEXEC added, made again while
// interrupted; `mode` where it creates. Inline, as the few calls below
// are: the scan makes them for every entry.
inline int open_interrupted_again(const char* name, int flags, mode_t mode = 0666) {
  return interrupted_again(
      [=] { return posix_calls.open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode); });
}

inline int stat_interrupted_again(const char* name, struct stat& status) {
  return interrupted_again([&] { return posix_calls.stat(name, &status); });
}

inline int lstat_interrupted_again(const char* name, struct stat& status) {
  return interrupted_again([&] { return posix_calls.lstat(name, &status); });
}

inline int fstat_interrupted_again(int fd, struct stat& status) {
  return interrupted_again([&] { return posix_calls.fstat(fd, &status); });
}

// The descriptor is released whatever close() says, so it is never closed
// twice. An interruption loses nothing: on Linux the descriptor is closed,
// and every write before it has already been checked.
inline bool close_descriptor(int fd) { return posix_calls.close(fd) == 0 || errno == EINTR; }

inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform

#endif  // KALVERO_PLATFORM_POSIX_IO_H
