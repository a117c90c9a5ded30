// POSIX implementation of the platform layer.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>

#include "platform/posix_calls.h"
#include "platform/posix_terminal.h"
#include "platform/threads.h"

namespace platform {

namespace {

const PosixCalls kSystemCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](const char* path, struct stat* status) { return ::stat(path, status); },
    [](int fd, struct stat* status) { return ::fstat(fd, status); },
    [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); },
    [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
    [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); },
    [](int fd) { return ::close(fd); },
    [](const char* path) { return ::opendir(path); },
    [](DIR* directory) { return ::readdir(directory); },
    [](DIR* directory) { return ::closedir(directory); },
    [](int fd) { return ::isatty(fd); },
    [](const char* path, struct statfs* status) { return ::statfs(path, status); },
};

}  // namespace

PosixCalls posix_calls = kSystemCalls;

const PosixCalls& posix_system_calls() { return kSystemCalls; }

namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// A write past the file-size limit must fail with EFBIG like any other write
// error, so that it is reported, instead of killing the process.
void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

// A closed pipe on standard output must fail the write with EPIPE, so that
// the table is still written and the run reports the failure.
void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

// The errors that say an entry is not there, or not for us: absent, not a
// regular file, denied to this user, locked by another program. Every
// other error is a fault of the disk or the share.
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
  return means_not_there(error) ? OpenResult::kNotThere : OpenResult::kFailed;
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
    if (written == 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int open_interrupted_again(const char* name, int flags) {
  for (;;) {
    int fd = posix_calls.open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int stat_interrupted_again(const char* name, struct stat& status) {
  for (;;) {
    int result = posix_calls.stat(name, &status);
    if (result == 0 || errno != EINTR) return result;
  }
}

int fstat_interrupted_again(int fd, struct stat& status) {
  for (;;) {
    int result = posix_calls.fstat(fd, &status);
    if (result == 0 || errno != EINTR) return result;
  }
}

// The descriptor is released whatever close() says, so it is never closed
// twice. An interruption loses nothing: on Linux the descriptor is closed,
// and every write before it has already been checked.
bool close_descriptor(int fd) { return posix_calls.close(fd) == 0 || errno == EINTR; }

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

// As close_descriptor(): the stream is gone whatever closedir() says.
bool close_directory(DIR* directory) { return posix_calls.closedir(directory) == 0 || errno == EINTR; }

struct DirectoryCloser {
  void operator()(DIR* directory) const { close_directory(directory); }
};

}  // namespace

ListingResult list_current_directory(Listing& entries) {
  DIR* opened = nullptr;
  do {
    opened = posix_calls.opendir(".");
  } while (opened == nullptr && errno == EINTR);
  if (opened == nullptr) return ListingResult::kFailed;
  // Closed however the listing ends, running out of memory included.
  std::unique_ptr<DIR, DirectoryCloser> directory(opened);
  for (;;) {
    // readdir() tells the end from an error only by errno.
    errno = 0;
    const dirent* entry = posix_calls.readdir(directory.get());
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      if (errno != 0) return ListingResult::kFailed;
      break;
    }
    entries.add(entry->d_name, std::string_view(), kind_of(entry->d_type));
  }
  // A directory stream that does not close cleanly may not have been read
  // cleanly either.
  return close_directory(directory.release()) ? ListingResult::kListed : ListingResult::kFailed;
}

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

bool File::create_for_writing(const char* name) {
  close();
  ignore_file_size_signal();
  int fd = -1;
  bool created = create_regular(name, O_WRONLY | O_CREAT | O_TRUNC, fd, length_at_opening_);
  handle_ = fd;
  return created;
}

bool File::open_for_appending(const char* name) {
  close();
  ignore_file_size_signal();
  int fd = -1;
  OpenResult result = open_regular(name, O_WRONLY | O_APPEND, EntryKind::kUnknown, fd, length_at_opening_);
  handle_ = fd;
  return result == OpenResult::kOpened;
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

bool File::size(std::uint64_t& length) {
  struct stat status {};
  if (fstat_interrupted_again(descriptor(handle_), status) != 0) return false;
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
  return close_descriptor(fd);
}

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
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setstacksize(&attributes, kThreadStack);
  auto start = std::make_unique<ThreadStart>(ThreadStart{run, argument});
  pthread_t thread{};
  int created = ::pthread_create(&thread, &attributes, run_thread, start.get());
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
  if (posix_calls.isatty(STDOUT_FILENO)) {
    std::string converted;
    if (convert_from_cp866(message, terminal_charset(), converted)) {
      return write_all(STDOUT_FILENO, converted.data(), converted.size());
    }
  }
  // Redirected output keeps the code-page-866 bytes that scripts expect.
  return write_all(STDOUT_FILENO, message.data(), message.size());
}

}  // namespace platform
