// POSIX implementation of the platform layer.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>

#include "platform/posix_terminal.h"

namespace platform {

namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// A write past the file-size limit must fail with EFBIG like any other write
// error, so that it is reported, instead of killing the process.
void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

// A closed pipe on standard output must fail the write with EPIPE, so that
// the table is still written and the run reports the failure.
void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

EntryKind kind_of(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      return EntryKind::kNotAFile;
    default:  // a link, or a file system that does not fill d_type
      return EntryKind::kUnknown;
  }
}

bool is_regular_file(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

// Opens `name` if it is a regular file. Nothing else is opened: a device
// can act on being opened (a tape rewinds, a serial line raises its modem
// lines) and a FIFO wakes a writer that waits on it. O_NONBLOCK covers the
// moment between the check and the opening: a FIFO put there opens at once
// (or fails at once) and is refused by its type. A regular file's reads and
// writes do not care. Returns the descriptor and the file's length, or -1.
int open_regular(const char* name, int flags, EntryKind kind, std::uint64_t& length) {
  if (kind == EntryKind::kNotAFile) return -1;
  if (kind == EntryKind::kUnknown && !is_regular_file(name)) return -1;
  int fd = ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  length = static_cast<std::uint64_t>(status.st_size);
  return fd;
}

// A named file that may not exist yet: what exists must be a regular file.
int create_regular(const char* name, int flags, std::uint64_t& length) {
  struct stat status {};
  if (::stat(name, &status) == 0 && !S_ISREG(status.st_mode)) return -1;
  return open_regular(name, flags, EntryKind::kFile, length);
}

}  // namespace

ListingResult list_current_directory(Listing& entries) {
  // Closed however the listing ends, running out of memory included.
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir("."), ::closedir);
  if (!directory) return ListingResult::kCannotStart;
  for (;;) {
    // readdir() tells the end from an error only by errno.
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) return errno != 0 ? ListingResult::kFailedPartWay : ListingResult::kListed;
    entries.add(entry->d_name, std::string_view(), kind_of(entry->d_type));
  }
}

File::~File() { close(); }

bool File::open_for_reading(const DirectoryEntry& entry) {
  close();
  // The listing keeps every name terminated.
  handle_ = open_regular(entry.name().data(), O_RDONLY, entry.kind(), length_at_opening_);
  position_ = 0;
  return handle_ >= 0;
}

bool File::open_for_reading(const char* name) {
  close();
  handle_ = open_regular(name, O_RDONLY, EntryKind::kUnknown, length_at_opening_);
  position_ = 0;
  return handle_ >= 0;
}

bool File::create_for_writing(const char* name) {
  close();
  ignore_file_size_signal();
  handle_ = create_regular(name, O_WRONLY | O_CREAT | O_TRUNC, length_at_opening_);
  return handle_ >= 0;
}

bool File::open_for_appending(const char* name) {
  close();
  ignore_file_size_signal();
  handle_ = open_regular(name, O_WRONLY | O_APPEND, EntryKind::kUnknown, length_at_opening_);
  return handle_ >= 0;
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
    ssize_t got = ::read(descriptor(handle_), bytes + total, size - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
    position_ += static_cast<std::uint64_t>(got);
  }
  return static_cast<long long>(total);
}

bool File::seek(std::uint64_t offset) {
  if (::lseek(descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  position_ = offset;
  return true;
}

bool File::size(std::uint64_t& length) {
  struct stat status {};
  if (::fstat(descriptor(handle_), &status) != 0) return false;
  length = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool File::write(const void* data, std::size_t size) {
  return write_all(descriptor(handle_), static_cast<const char*>(data), size);
}

bool File::close() {
  if (handle_ < 0) return true;
  int fd = descriptor(handle_);
  handle_ = -1;
  return ::close(fd) == 0;
}

std::string terminal_charset() {
  static const std::string charset = [] {
    std::setlocale(LC_CTYPE, "");
    std::string name = nl_langinfo(CODESET);
    // What glibc and the BSDs call the C locale's ASCII.
    if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII" || name.empty()) {
      return std::string("UTF-8");
    }
    return name;
  }();
  return charset;
}

bool convert_from_cp866(std::string_view text, const std::string& charset, std::string& converted) {
  for (const char* same : {"CP866", "IBM866", "866", "CSIBM866"}) {
    if (::strcasecmp(charset.c_str(), same) == 0) return false;
  }
  iconv_t conversion = ::iconv_open(charset.c_str(), "CP866");
  // iconv_open() reports failure as (iconv_t)-1.
  if (conversion == reinterpret_cast<iconv_t>(-1)) return false;  // NOLINT(performance-no-int-to-ptr)
  converted.clear();
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buffer[256];
  while (in_left > 0) {
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    std::size_t result = ::iconv(conversion, &in, &in_left, &out, &out_left);
    converted.append(buffer, static_cast<std::size_t>(out - buffer));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character the terminal's charset cannot show.
      converted += '?';
      ++in;
      --in_left;
    }
  }
  // Stateful charsets may owe a closing shift sequence.
  char* out = buffer;
  std::size_t out_left = sizeof buffer;
  if (::iconv(conversion, nullptr, nullptr, &out, &out_left) != static_cast<std::size_t>(-1)) {
    converted.append(buffer, static_cast<std::size_t>(out - buffer));
  }
  ::iconv_close(conversion);
  return true;
}

bool write_console(std::string_view message) {
  ignore_broken_pipe_signal();
  if (::isatty(STDOUT_FILENO)) {
    std::string converted;
    if (convert_from_cp866(message, terminal_charset(), converted)) {
      return write_all(STDOUT_FILENO, converted.data(), converted.size());
    }
  }
  // Redirected output keeps the code-page-866 bytes that scripts expect.
  return write_all(STDOUT_FILENO, message.data(), message.size());
}

}  // namespace platform
