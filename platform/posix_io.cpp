// The POSIX platform layer's common ground.
#include "platform/posix_io.h"

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <csignal>

#include "platform/posix_calls.h"

namespace platform {

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

void keep_memory_compact() {
#if defined(__GLIBC__)
  // glibc's own default; set, it no longer moves. A failure only costs
  // memory.
  constexpr int kLargeBlock = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

bool means_not_there(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case EISDIR:
    case ENAMETOOLONG:
    case ENXIO:   // a socket, or a device that is not there
    case ENODEV:  // a device without a driver
    case EAGAIN:  // a mandatory lock or a lease held by another program
      return true;
    default:
      return false;
  }
}

OpenResult failure_of(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EAGAIN:
      return OpenResult::kRefused;
    default:
      return means_not_there(error) ? OpenResult::kNotThere : OpenResult::kFailed;
  }
}

Failure failure_kind(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file-size limit
      return Failure::kNoSpace;
    case EROFS:
      return Failure::kReadOnly;
    case EACCES:
    case EPERM:
      return Failure::kDenied;
    case EAGAIN:
    case ETXTBSY:
      return Failure::kHeld;
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENXIO:
    case ENODEV:
      return Failure::kNotAFile;
    default:
      return Failure::kOther;
  }
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = posix_calls.write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Nothing written and no error: the device takes no more, and asking
    // again would never end.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace platform
