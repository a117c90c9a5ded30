// POSIX: byte-exact files, opened only where they are regular files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "platform/posix_io.h"

namespace platform {

namespace {

// What stat() says of a name: a regular file, something else, or a failure.
OpenResult check_regular_file(const char* name) {
  struct stat status {};
  if (stat_interrupted_again(name, status) != 0) return failure_of(errno);
  return S_ISREG(status.st_mode) ? OpenResult::kOpened : OpenResult::kNotThere;
}

// Opens `name` if it is a regular file. Nothing else is opened: a device
// can act on being opened (a tape rewinds, a serial line raises its modem
// lines) and a FIFO wakes a writer that waits on it. O_NONBLOCK covers the
// moment between the check and the opening: a FIFO put there opens at once
// (or fails at once) and is refused by its type. A regular file's reads and
// writes do not care. Gives the descriptor and the file's length.
OpenResult open_regular(const char* name, int flags, EntryKind kind, int& fd, std::uint64_t& length) {
  fd = -1;
  if (kind == EntryKind::kNotAFile) return OpenResult::kNotThere;
  if (kind == EntryKind::kUnknown) {
    OpenResult checked = check_regular_file(name);
    if (checked != OpenResult::kOpened) return checked;
  }
  int opened = open_interrupted_again(name, flags);
  if (opened < 0) return failure_of(errno);
  struct stat status {};
  if (fstat_interrupted_again(opened, status) != 0) {
    close_descriptor(opened);
    return OpenResult::kFailed;
  }
  if (!S_ISREG(status.st_mode)) {
    close_descriptor(opened);
    return OpenResult::kNotThere;
  }
  fd = opened;
  length = static_cast<std::uint64_t>(status.st_size);
  return OpenResult::kOpened;
}

// A named file that may not exist yet: what exists must be a regular file.
bool create_regular(const char* name, int flags, int& fd, std::uint64_t& length) {
  fd = -1;
  struct stat status {};
  if (stat_interrupted_again(name, status) == 0) {
    if (!S_ISREG(status.st_mode)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  return open_regular(name, flags, EntryKind::kFile, fd, length) == OpenResult::kOpened;
}

}  // namespace

File::~File() { close(); }

OpenResult File::open_for_reading(const DirectoryEntry& entry) {
  close();
  int fd = -1;
  // The listing keeps every name terminated.
  OpenResult result = open_regular(entry.name().data(), O_RDONLY, entry.kind(), fd, length_at_opening_);
  handle_ = fd;
  position_ = 0;
  return result;
}

OpenResult File::open_for_reading(const char* name) {
  close();
  int fd = -1;
  OpenResult result = open_regular(name, O_RDONLY, EntryKind::kUnknown, fd, length_at_opening_);
  handle_ = fd;
  position_ = 0;
  return result;
}

bool File::failed_with(int error) {
  failure_ = failure_kind(error);
  return false;
}

bool File::create_for_writing(const char* name) {
  close();
  ignore_file_size_signal();
  int fd = -1;
  errno = ENXIO;  // what a name that is no regular file is told as
  bool created = create_regular(name, O_RDWR | O_CREAT | O_TRUNC, fd, length_at_opening_);
  handle_ = fd;
  position_ = 0;
  return created || failed_with(errno);
}

long long File::read(void* buffer, std::size_t size) {
  // Some file systems (network shares, FUSE) give less than asked before
  // the end: only a read of nothing ends the file.
  char* bytes = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < size) {
    // An empty length may be a file system that does not tell (as /proc
    // does not): then only the read of nothing ends the file.
    if (length_at_opening_ > 0 && position_ >= length_at_opening_) break;
    ssize_t got = posix_calls.read(descriptor(handle_), bytes + total, size - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      failed_with(errno);
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    position_ += static_cast<std::uint64_t>(got);
  }
  return static_cast<long long>(total);
}

bool File::seek(std::uint64_t offset) {
  off_t placed = -1;
  do {
    placed = posix_calls.lseek(descriptor(handle_), static_cast<off_t>(offset), SEEK_SET);
  } while (placed < 0 && errno == EINTR);
  if (placed < 0) return false;
  position_ = offset;
  return true;
}

bool File::write(const void* data, std::size_t size) {
  return write_all(descriptor(handle_), static_cast<const char*>(data), size) || failed_with(errno);
}

bool File::close() {
  if (handle_ < 0) return true;
  int fd = descriptor(handle_);
  handle_ = -1;
  return close_descriptor(fd) || failed_with(errno);
}

}  // namespace platform
