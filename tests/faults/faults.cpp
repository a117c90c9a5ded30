// Faults that a real system gives only now and then, injected into the real
// kalvero binary: the end-to-end tests preload this library (LD_PRELOAD)
// and switch each fault on with an environment variable.
//
//   KALVERO_FAULT_READ_MAX=N        every read() gives at most N bytes, as
//                                   some network and FUSE file systems do
//   KALVERO_FAULT_LISTING_FAILS_AFTER=K
//                                   readdir() fails with EIO after K entries
//   KALVERO_FAULT_UNKNOWN_KINDS=1   readdir() reports every entry's kind as
//                                   unknown, as some file systems do
//   KALVERO_FAULT_OPEN_FAILS=NAME:MODE
//                                   opening NAME fails with EIO, for MODE
//                                   "read" (read-only) or "create" (an
//                                   opening that may create it)
//   KALVERO_FAULT_READ_HANGS=NAME   a read() of NAME never returns, as on a
//                                   share whose server stopped answering
//   KALVERO_FAULT_HANG_MARK=PATH    the file PATH is made when a read
//                                   starts to hang
//   KALVERO_FAULT_OPEN_LOG=PATH     every open() that gives a descriptor of
//                                   anything but a regular file is recorded
//                                   in PATH, one line each
//   KALVERO_FAULT_REMOTE=1          statfs() says every directory lies on
//                                   NFS, so that a pool reads the heads
//   KALVERO_FAULT_READ_SLOW=NAME    the first read() of NAME waits a second,
//                                   after making KALVERO_FAULT_HANG_MARK
//   KALVERO_FAULT_NO_RENAME=1       rename() fails with ENOSYS, as on a
//                                   FUSE or WebDAV mount without rename
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::size_t read_limit(std::size_t asked) {
  const char* limit = setting("KALVERO_FAULT_READ_MAX");
  if (limit == nullptr) return asked;
  std::size_t most = std::strtoul(limit, nullptr, 10);
  return asked < most ? asked : most;
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);

const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

bool open_must_fail(const char* path, int flags) {
  const char* rule = setting("KALVERO_FAULT_OPEN_FAILS");
  if (rule == nullptr) return false;
  const char* colon = std::strchr(rule, ':');
  if (colon == nullptr) return false;
  std::size_t name_size = static_cast<std::size_t>(colon - rule);
  const char* name = base_name(path);
  // A run's new table, whatever its own letters, answers to the prefix.
  static constexpr char kNewTable[] = "Kalvero.txt.kalvero-new-";
  std::size_t size =
      std::strncmp(name, kNewTable, sizeof kNewTable - 1) == 0 ? sizeof kNewTable - 2 : std::strlen(name);
  if (size != name_size || std::strncmp(name, rule, name_size) != 0) return false;
  const char* mode = colon + 1;
  if (std::strcmp(mode, "read") == 0) return (flags & O_ACCMODE) == O_RDONLY;
  if (std::strcmp(mode, "create") == 0) return (flags & O_CREAT) != 0;
  return false;
}

// The descriptors of the file whose reads hang.
int hanging[64];
int hanging_count = 0;

void note_if_hanging(int fd, const char* path) {
  const char* name = setting("KALVERO_FAULT_READ_HANGS");
  if (fd < 0 || name == nullptr || std::strcmp(base_name(path), name) != 0) return;
  if (hanging_count < 64) hanging[hanging_count++] = fd;
}

bool hangs(int fd) {
  for (int i = 0; i < hanging_count; ++i) {
    if (hanging[i] == fd) return true;
  }
  return false;
}

// Never returns: only a signal ends the wait, and the process with it.
[[noreturn]] void hang() {
  if (const char* mark = setting("KALVERO_FAULT_HANG_MARK")) {
    int made = ::creat(mark, 0644);
    if (made >= 0) ::close(made);
  }
  for (;;) ::pause();
}

// The descriptor of the file whose first read is slow; -1 once it was.
int slow = -1;
bool slowed = false;

void note_if_slow(int fd, const char* path) {
  const char* name = setting("KALVERO_FAULT_READ_SLOW");
  if (fd >= 0 && !slowed && name != nullptr && std::strcmp(base_name(path), name) == 0) slow = fd;
}

bool slows(int fd) { return !slowed && slow >= 0 && fd == slow; }

void slow_down() {
  slowed = true;
  if (const char* mark = setting("KALVERO_FAULT_HANG_MARK")) {
    int made = ::creat(mark, 0644);
    if (made >= 0) ::close(made);
  }
  ::sleep(1);
}

void record_if_not_regular(int fd, const char* path) {
  const char* log = setting("KALVERO_FAULT_OPEN_LOG");
  if (fd < 0 || log == nullptr) return;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode)) return;
  static const OpenFunction real_open = next<OpenFunction>("open");
  int out = real_open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) return;
  ssize_t ignored = ::write(out, path, std::strlen(path));
  ignored = ::write(out, "\n", 1);
  (void)ignored;
  ::close(out);
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

int checked_open(const char* real_name, const char* path, int flags, mode_t mode) {
  if (open_must_fail(path, flags)) {
    errno = EIO;
    return -1;
  }
  OpenFunction real = next<OpenFunction>(real_name);
  int fd = real(path, flags, mode);
  record_if_not_regular(fd, path);
  note_if_hanging(fd, path);
  note_if_slow(fd, path);
  return fd;
}

int checked_openat(const char* real_name, int directory, const char* path, int flags, mode_t mode) {
  if (open_must_fail(path, flags)) {
    errno = EIO;
    return -1;
  }
  OpenAtFunction real = next<OpenAtFunction>(real_name);
  int fd = real(directory, path, flags, mode);
  record_if_not_regular(fd, path);
  note_if_hanging(fd, path);
  note_if_slow(fd, path);
  return fd;
}

template <typename Entry>
Entry* faulty_entry(Entry* entry) {
  static std::size_t listed = 0;
  if (const char* after = setting("KALVERO_FAULT_LISTING_FAILS_AFTER")) {
    if (listed >= std::strtoul(after, nullptr, 10)) {
      errno = EIO;
      return nullptr;
    }
  }
  if (entry == nullptr) return nullptr;
  ++listed;
  if (setting("KALVERO_FAULT_UNKNOWN_KINDS") != nullptr) entry->d_type = DT_UNKNOWN;
  return entry;
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  if (setting("KALVERO_FAULT_NO_RENAME") != nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(from, to);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (hangs(fd)) hang();
  if (slows(fd)) slow_down();
  return real(fd, buffer, read_limit(size));
}

// The fortified forms that a build with _FORTIFY_SOURCE calls instead; their
// names are the C library's, reserved as they are.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) { return read(fd, buffer, size); }
int __open_2(const char* path, int flags) { return checked_open("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return checked_open("open64", path, flags, 0); }
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return checked_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return checked_open("open64", path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return checked_openat("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return checked_openat("openat64", directory, path, flags, mode);
}

int statfs(const char* path, struct statfs* status) {
  static const auto real = next<int (*)(const char*, struct statfs*)>("statfs");
  int result = real(path, status);
  if (result == 0 && setting("KALVERO_FAULT_REMOTE") != nullptr) status->f_type = 0x6969;  // NFS
  return result;
}

dirent* readdir(DIR* directory) {
  static const auto real = next<dirent* (*)(DIR*)>("readdir");
  return faulty_entry(real(directory));
}

dirent64* readdir64(DIR* directory) {
  static const auto real = next<dirent64* (*)(DIR*)>("readdir64");
  return faulty_entry(real(directory));
}

}  // extern "C"
