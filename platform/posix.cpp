// POSIX implementation of the platform layer.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>

#include "encoding/code_pages.h"
#include "platform/posix_calls.h"
#include "platform/posix_terminal.h"
#include "platform/threads.h"

namespace platform {

namespace {

const PosixCalls kSystemCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](const char* path, struct stat* status) { return ::stat(path, status); },
    [](const char* path, struct stat* status) { return ::lstat(path, status); },
    [](int fd, struct stat* status) { return ::fstat(fd, status); },
    [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); },
    [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
    [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); },
    [](int fd) { return ::close(fd); },
    [](int fd) { return ::fdatasync(fd); },
    [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); },
    [](int fd, int operation) { return ::flock(fd, operation); },
    [](int fd, off_t length) { return ::ftruncate(fd, length); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](const char* path) { return ::unlink(path); },
    [](const char* path) { return ::opendir(path); },
    [](DIR* directory) { return ::readdir(directory); },
    [](DIR* directory) { return ::closedir(directory); },
    [](int fd) { return ::isatty(fd); },
    [](const char* path, struct statfs* status) { return ::statfs(path, status); },
    [](pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
      return ::pthread_create(thread, attributes, run, argument);
    },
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

// The Windows-1251 spelling of a name in UTF-8 beyond ASCII, as the shop's
// Windows PCs write it; empty where the name has none that is exact (or is
// ASCII, the same in both). Made in `spelling`, which it views.
std::string_view cp1251_spelling(std::string_view name, std::string& spelling) {
  bool ascii =
      std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !encoding::cp1251_from_utf8(name, spelling)) return std::string_view();
  return spelling;
}

// As close_descriptor(): the stream is gone whatever closedir() says.
bool close_directory(DIR* directory) { return posix_calls.closedir(directory) == 0 || errno == EINTR; }

struct DirectoryCloser {
  void operator()(DIR* directory) const { close_directory(directory); }
};

}  // namespace

ListingResult list_current_directory(Listing& entries) {
  std::string second;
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
    std::string_view name = entry->d_name;
    entries.add(name, cp1251_spelling(name, second), std::string_view(), kind_of(entry->d_type));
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
  bool created = create_regular(name, O_RDWR | O_CREAT | O_TRUNC, fd, length_at_opening_);
  handle_ = fd;
  position_ = 0;
  return created;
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

bool File::write(const void* data, std::size_t size) {
  return write_all(descriptor(handle_), static_cast<const char*>(data), size);
}

bool File::close() {
  if (handle_ < 0) return true;
  int fd = descriptor(handle_);
  handle_ = -1;
  return close_descriptor(fd);
}

Replaced examine_replaced(const char* name) {
  struct stat status {};
  int result = 0;
  do {
    result = posix_calls.lstat(name, &status);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno == ENOENT) return Replaced::kNothing;
    // A name this user may not look at: the plain rewrite decides.
    return means_not_there(errno) ? Replaced::kInPlace : Replaced::kFailed;
  }
  if (S_ISLNK(status.st_mode)) return Replaced::kInPlace;
  if (!S_ISREG(status.st_mode)) return Replaced::kNotAFile;
  // A rename would leave the other names of the file with the old table,
  // and would give another user's file to this one.
  if (status.st_nlink > 1 || status.st_uid != ::geteuid()) return Replaced::kInPlace;
  return Replaced::kFile;
}

namespace {

// What an interruption finds while a new file is being written: the new
// file is removed, unless it is being put in place (then the signals wait).
// Read by the signal handler, so plain and lock-free.
enum : int { kNoNewFile, kWritingNewFile };
volatile std::sig_atomic_t new_file_state = kNoNewFile;
// The new file's name, copied where the handler can read it.
char new_file_name[256];
constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[3];
bool handlers_installed = false;

// Only what is safe in a signal handler: unlink(), sigaction(), raise().
extern "C" void remove_new_file_and_stop(int signal) {
  if (new_file_state == kWritingNewFile) ::unlink(new_file_name);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  // Delivered once the handler returns: the program ends as the signal
  // asks, with the status it gives.
  ::raise(signal);
}

void remove_on_interrupt(const char* name) {
  std::size_t size = std::strlen(name);
  if (size >= sizeof new_file_name) return;
  std::memcpy(new_file_name, name, size + 1);
  new_file_state = kWritingNewFile;
  if (handlers_installed) return;
  for (std::size_t i = 0; i < std::size(kStoppingSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = remove_new_file_and_stop;
    ::sigfillset(&action.sa_mask);
    ::sigaction(kStoppingSignals[i], nullptr, &previous_actions[i]);
    // A signal the program was started to ignore stays ignored (nohup).
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kStoppingSignals[i], &action, nullptr);
  }
  handlers_installed = true;
}

// The signals that stop the program, held back while the new file is put
// in place: the old file or the whole new one, and no leftover either way.
class StoppingSignalsHeld {
 public:
  StoppingSignalsHeld() {
    sigset_t held;
    ::sigemptyset(&held);
    for (int signal : kStoppingSignals) ::sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~StoppingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StoppingSignalsHeld(const StoppingSignalsHeld&) = delete;
  StoppingSignalsHeld& operator=(const StoppingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

bool lock_is_busy(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

// A file system without locks: two runs could not tell each other's new
// file from a leftover one.
bool has_no_locks(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes `call` again while it is interrupted; gives its last result.
template <typename Call>
auto interrupted_again(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Gives the new file `fd` the permissions and the group of the file it is
// to replace, if there is one. A group this user is not in cannot be
// given: then the old file is written in place.
Replacement::Created take_attributes(int fd, const struct stat& opened, const char* replaced) {
  struct stat old {};
  if (stat_interrupted_again(replaced, old) != 0) {
    return errno == ENOENT ? Replacement::Created::kCreated : Replacement::Created::kFailed;
  }
  const mode_t permissions = old.st_mode & 07777;
  if (permissions != (opened.st_mode & 07777) &&
      interrupted_again([fd, permissions] { return posix_calls.fchmod(fd, permissions); }) != 0) {
    return Replacement::Created::kFailed;
  }
  if (old.st_gid != opened.st_gid && interrupted_again([fd, &old] {
                                       return posix_calls.fchown(fd, static_cast<uid_t>(-1), old.st_gid);
                                     }) != 0) {
    return errno == EPERM ? Replacement::Created::kNotAllowed : Replacement::Created::kFailed;
  }
  return Replacement::Created::kCreated;
}

// The new file `fd`, locked: emptied and given the old file's attributes;
// `lock` holds the lock once the file is closed, which reports the last
// write errors, until the new file is in place.
Replacement::Created take_over(int fd, const struct stat& opened, const char* replaced, int& lock) {
  if (interrupted_again([fd] { return posix_calls.ftruncate(fd, 0); }) != 0)
    return Replacement::Created::kFailed;
  Replacement::Created taken = take_attributes(fd, opened, replaced);
  if (taken != Replacement::Created::kCreated) return taken;
  lock = interrupted_again([fd] { return posix_calls.dup(fd); });
  return lock >= 0 ? Replacement::Created::kCreated : Replacement::Created::kFailed;
}

// Opens the new file, made here or left by a run that was killed, without
// truncating it. False with `errno` set when it can be neither made nor
// opened.
bool open_new_file(const char* name, int& fd, bool& made) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW;
  for (;;) {
    fd = open_interrupted_again(name, kFlags | O_CREAT | O_EXCL);
    made = fd >= 0;
    if (made || errno != EEXIST) return made;
    fd = open_interrupted_again(name, kFlags);
    if (fd >= 0 || errno != ENOENT) return fd >= 0;
  }
}

}  // namespace

Replacement::~Replacement() { discard(); }

// Opens the new file, takes its lock, and makes sure that the name still
// names the file locked: another run may have put it in place meanwhile. A
// file left by a killed run is emptied only once it is this run's; one made
// here and not locked is removed again.
Replacement::Created Replacement::create(File& file, const char* name, const char* replaced) {
  discard();
  file.close();
  ignore_file_size_signal();
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = -1;
    bool made = false;
    if (!open_new_file(name, fd, made)) {
      return errno == EROFS || means_not_there(errno) ? Created::kNotAllowed : Created::kFailed;
    }
    auto give_up = [&](Created result) {
      close_descriptor(fd);
      if (made) interrupted_again([name] { return posix_calls.unlink(name); });
      return result;
    };
    struct stat opened {};
    if (fstat_interrupted_again(fd, opened) != 0) return give_up(Created::kFailed);
    // Something else of that name (a FIFO, a device) is never touched.
    if (!S_ISREG(opened.st_mode)) {
      close_descriptor(fd);
      return Created::kNotAllowed;
    }
    if (interrupted_again([fd] { return posix_calls.flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
      int error = errno;
      // Another run's file is never removed.
      if (lock_is_busy(error)) {
        close_descriptor(fd);
        return Created::kBusy;
      }
      return give_up(has_no_locks(error) ? Created::kNotAllowed : Created::kFailed);
    }
    struct stat named {};
    int looked = stat_interrupted_again(name, named);
    if (looked != 0 && errno != ENOENT) return give_up(Created::kFailed);
    if (looked != 0 || !same_file(named, opened)) {
      close_descriptor(fd);
      continue;
    }
    file.handle_ = fd;
    file.length_at_opening_ = 0;
    file.position_ = 0;
    name_ = name;
    replaced_ = replaced;
    created_ = true;
    remove_on_interrupt(name);
    int lock = -1;
    Created taken = take_over(fd, opened, replaced, lock);
    lock_ = lock;
    if (taken != Created::kCreated) discard();
    return taken;
  }
  return Created::kBusy;
}

namespace {

// The new table is flushed to the disk before it takes the old one's
// place: otherwise a power cut just after the rename may leave an empty
// table on file systems that do not order the two (XFS; ext4 and btrfs
// do). It costs some 2 ms at 25,000 entries on a local disk; on a share
// the closing flushes anyway.
bool flush_to_disk(int fd) {
  if (interrupted_again([fd] { return posix_calls.fdatasync(fd); }) == 0) return true;
  // A file system that cannot flush (some FUSE ones) has nothing to flush.
  return errno == EINVAL || errno == ENOSYS || errno == EROFS;
}

}  // namespace

Replacement::Placed Replacement::put_in_place(File& file) {
  if (!created_) return Placed::kFailed;
  if (!flush_to_disk(descriptor(file.handle_)) || !file.close()) {
    discard();
    return Placed::kFailed;
  }
  int renamed = 0;
  {
    StoppingSignalsHeld held;
    do {
      renamed = posix_calls.rename(name_, replaced_);
    } while (renamed != 0 && errno == EINTR);
    if (renamed == 0) {
      created_ = false;
      new_file_state = kNoNewFile;
    }
  }
  if (renamed != 0) {
    // A directory that lets files be made but not replaced (sticky, or a
    // mount point): the caller writes the old file in place.
    // The lock on the new file stays until discard(): no other run takes
    // it over meanwhile.
    bool refused = errno == EACCES || errno == EPERM || errno == EBUSY;
    if (refused && file.open_for_reading(name_) == OpenResult::kOpened) return Placed::kRefused;
    discard();
    return Placed::kFailed;
  }
  stop_removing_on_interrupt();
  return Placed::kPlaced;
}

void Replacement::discard() {
  if (created_) {
    new_file_state = kNoNewFile;
    while (posix_calls.unlink(name_) != 0 && errno == EINTR) {
    }
    created_ = false;
  }
  stop_removing_on_interrupt();
}

void Replacement::stop_removing_on_interrupt() {
  if (lock_ >= 0) {
    close_descriptor(descriptor(lock_));
    lock_ = -1;
  }
  if (!handlers_installed) return;
  new_file_state = kNoNewFile;
  for (std::size_t i = 0; i < std::size(kStoppingSignals); ++i) {
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kStoppingSignals[i], &previous_actions[i], nullptr);
  }
  handlers_installed = false;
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
