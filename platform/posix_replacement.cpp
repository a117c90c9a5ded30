// POSIX: a new file beside the old one, renamed into its place once whole.
//
// The directory may be one that other users write (a shop's share, mode
// 1777 or a group's 2775): every name in it may have been put there by
// someone else. So the new file is only ever made, under a name of this
// run's own (O_CREAT|O_EXCL|O_NOFOLLOW), and checked once open; nothing
// found under such a name is ever opened for writing, emptied, chmod'ed
// or chown'ed, and a leftover of a killed run is only ever unlinked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/new_file_name.h"
#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "platform/posix_io.h"
#include "platform/posix_terminal.h"

namespace platform {

namespace {

enum class Attributes { kNone, kOwn, kFailed };

// Whether `name` carries an attribute that a new file would not get: an
// access control list, or any other extended attribute of the user,
// trusted or system namespaces. A security label (SELinux, Smack) is not
// counted: a new file in the same directory is given the label the
// policy gives the table.
Attributes attributes_of(const char* name) {
  char names[4096];
  ssize_t size = interrupted_again([&] { return posix_calls.llistxattr(name, names, sizeof names); });
  if (size < 0) {
    // A file system without extended attributes has none to lose; a list
    // too long for the buffer has some.
    if (errno == ENOTSUP || errno == ENOSYS) return Attributes::kNone;
    return errno == ERANGE ? Attributes::kOwn : Attributes::kFailed;
  }
  static constexpr char kSecurity[] = "security.";
  for (ssize_t at = 0; at < size;) {
    const char* attribute = names + at;
    std::size_t length = ::strnlen(attribute, static_cast<std::size_t>(size - at));
    if (length > 0 && std::strncmp(attribute, kSecurity, sizeof kSecurity - 1) != 0) return Attributes::kOwn;
    at += static_cast<ssize_t>(length) + 1;
  }
  return Attributes::kNone;
}

// Whether this user may write the regular file `name`, found as `found`:
// an opening for writing, without truncating, following no link and
// blocking on nothing, says it exactly (permissions, an access control
// list, a read-only file system, an immutable file, root's rights).
Replaced writability(const char* name, const struct stat& found) {
  int fd = open_interrupted_again(name, O_WRONLY | O_NOFOLLOW);
  if (fd < 0) {
    switch (errno) {
      case EACCES:
      case EPERM:
      case ETXTBSY:
        return Replaced::kNotWritable;
      case EROFS:
        return Replaced::kOnReadOnlyFileSystem;
      case ENOENT:
        return Replaced::kNothing;
      case ELOOP:  // made a link meanwhile: written through, as links are
        return Replaced::kInPlace;
      default:
        return Replaced::kFailed;
    }
  }
  struct stat opened {};
  bool known = fstat_interrupted_again(fd, opened) == 0;
  bool closed = close_descriptor(fd);
  if (!known || !closed) return Replaced::kFailed;
  // Changed meanwhile: whatever it is now, the plain rewrite decides.
  return same_file(opened, found) ? Replaced::kFile : Replaced::kInPlace;
}

}  // namespace

Replaced examine_replaced(const char* name) {
  struct stat status {};
  if (lstat_interrupted_again(name, status) != 0) {
    if (errno == ENOENT) return Replaced::kNothing;
    // A name this user may not look at: the plain rewrite decides.
    return means_not_there(errno) ? Replaced::kInPlace : Replaced::kFailed;
  }
  if (S_ISLNK(status.st_mode)) return Replaced::kInPlace;
  if (!S_ISREG(status.st_mode)) return Replaced::kNotAFile;
  // A rename would leave the other names of the file with the old table,
  // would give another user's file to this one, and would lose what the
  // file carries beside its bytes and permissions.
  if (status.st_nlink > 1 || status.st_uid != ::geteuid()) return Replaced::kInPlace;
  switch (attributes_of(name)) {
    case Attributes::kNone:
      return writability(name, status);
    case Attributes::kOwn:
      return Replaced::kInPlace;
    case Attributes::kFailed:
      break;
  }
  return Replaced::kFailed;
}

namespace {

// What an interruption finds: no new file (the program stops), the new
// file being written (removed, then the program stops) or the new table
// in place (the run finishes). Read by the signal handler, so plain and
// lock-free; changed only while the stopping signals are held.
enum : int { kNoNewFile, kWritingNewFile, kNewFilePlaced, kWritingInPlace };
volatile std::sig_atomic_t new_file_state = kNoNewFile;
// What a stop says on standard error while the last table stays, in the
// bytes the terminal shows; copied where the handler can write it.
char stop_message[512];
volatile std::sig_atomic_t stop_message_size = 0;
// The new file's name, copied where the handler can read it.
char new_file_name[256];
constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[3];
bool handlers_installed = false;

// Only what is safe in a signal handler: unlink(), write(), sigaction(),
// raise().
extern "C" void remove_new_file_and_stop(int signal) {
  if (new_file_state == kNewFilePlaced) return;
  if (new_file_state == kWritingNewFile) ::unlink(new_file_name);
  if (new_file_state != kWritingInPlace && stop_message_size > 0) {
    ssize_t ignored = ::write(STDERR_FILENO, stop_message, static_cast<std::size_t>(stop_message_size));
    static_cast<void>(ignored);  // nothing more can be done in a handler
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  // Delivered once the handler returns: the program ends as the signal
  // asks, with the status it gives.
  ::raise(signal);
}

// Armed before the new file can exist, so that no stop ever finds a file
// that it does not know of.
void install_handlers() {
  if (handlers_installed) return;
  new_file_state = kNoNewFile;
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

void restore_handlers() {
  if (!handlers_installed) return;
  for (std::size_t i = 0; i < std::size(kStoppingSignals); ++i) {
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kStoppingSignals[i], &previous_actions[i], nullptr);
  }
  handlers_installed = false;
}

// The signals that stop the program, held back while the new file is made
// and while it is put in place: a stop finds no file, the file it knows
// of, or the table in place.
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

// A file system without locks: other runs could not tell this run's new
// file from a leftover one.
bool has_no_locks(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

// What no other run is likely to have: the process and the moment.
std::uint64_t entropy() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
         (static_cast<std::uint64_t>(now.tv_sec) << 20);
}

// The umask, which a new file's permissions pass through: read by setting
// it and setting it back, before any thread of the run makes a file.
mode_t current_umask() {
  mode_t mask = ::umask(0077);
  ::umask(mask);
  return mask;
}

// Makes the new file `name` and records it for the stop handler, with the
// stopping signals held: a stop finds no file, or one it removes. Only
// this user can open it (0600) until it is put in place.
int make_new_file(const char* name) {
  StoppingSignalsHeld held;
  std::size_t size = std::strlen(name);
  if (size >= sizeof new_file_name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = open_interrupted_again(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    std::memcpy(new_file_name, name, size + 1);
    new_file_state = kWritingNewFile;
  }
  return fd;
}

// Gives the new file the group of the file it is to replace, if there is
// one. A group this user is not in cannot be given: then the old file is
// written in place.
Replacement::Created take_group(int fd, const struct stat& opened, const char* replaced) {
  struct stat old {};
  if (stat_interrupted_again(replaced, old) != 0) {
    return errno == ENOENT ? Replacement::Created::kCreated : Replacement::Created::kFailed;
  }
  if (old.st_gid == opened.st_gid) return Replacement::Created::kCreated;
  if (interrupted_again([&] { return posix_calls.fchown(fd, static_cast<uid_t>(-1), old.st_gid); }) == 0) {
    return Replacement::Created::kCreated;
  }
  return errno == EPERM ? Replacement::Created::kNotAllowed : Replacement::Created::kFailed;
}

// The permissions the new table takes: the old table's, or what a plain
// rewrite would have made.
bool take_permissions(int fd, const char* replaced, mode_t umask_at_start) {
  struct stat old {};
  mode_t permissions = 0666 & ~umask_at_start;
  if (stat_interrupted_again(replaced, old) == 0) {
    permissions = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }
  return interrupted_again([&] { return posix_calls.fchmod(fd, permissions); }) == 0;
}

mode_t umask_at_creation = 022;

}  // namespace

void say_when_stopped(std::string_view message) {
  std::string shown(message);
  if (posix_calls.isatty(STDERR_FILENO)) {
    std::string converted;
    if (convert_from_cp866(message, terminal_charset(), converted)) shown = converted;
  }
  if (shown.size() > sizeof stop_message) shown.resize(sizeof stop_message);
  StoppingSignalsHeld held;
  std::copy(shown.begin(), shown.end(), stop_message);
  stop_message_size = static_cast<std::sig_atomic_t>(shown.size());
  install_handlers();
}

void writing_in_place() {
  StoppingSignalsHeld held;
  if (handlers_installed) new_file_state = kWritingInPlace;
}

Replacement::~Replacement() {
  discard();
  // The run has ended: from now on a stop ends the program again.
  restore_handlers();
}

bool Replacement::failed_with(int error) {
  failure_ = failure_kind(error);
  return false;
}

Replacement::Created Replacement::create(File& file, const char* prefix, const char* replaced) {
  discard();
  file.close();
  failure_ = Failure::kNone;
  ignore_file_size_signal();
  umask_at_creation = current_umask();
  install_handlers();
  // A name that another run or user holds is passed by for another; a
  // directory that gives none of many is one to write in place.
  constexpr int kAttempts = 64;
  int fd = -1;
  std::string name;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    name = std::string(prefix) + "-" + new_file_suffix(entropy());
    fd = make_new_file(name.c_str());
    if (fd < 0 && errno != EEXIST) {
      int error = errno;
      failed_with(error);
      return error == EROFS || means_not_there(error) ? Created::kNotAllowed : Created::kFailed;
    }
  }
  if (fd < 0) return Created::kNotAllowed;
  name_ = name;
  replaced_ = replaced;
  created_ = true;
  file.handle_ = fd;
  file.length_at_opening_ = 0;
  file.position_ = 0;
  // Made here, so a regular file of one link and this user's: anything
  // else means the name was not the file made, and nothing is written.
  struct stat opened {};
  if (fstat_interrupted_again(fd, opened) != 0) {
    failed_with(errno);
    discard();
    return Created::kFailed;
  }
  if (!S_ISREG(opened.st_mode) || opened.st_nlink != 1 || opened.st_uid != ::geteuid()) {
    discard();
    return Created::kNotAllowed;
  }
  // The lock tells other runs that this file is no leftover. A copy of the
  // descriptor holds it once the file is closed, which reports the last
  // write errors, until the new file is in place.
  if (interrupted_again([fd] { return posix_calls.flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    Created result = has_no_locks(errno) ? Created::kNotAllowed : Created::kFailed;
    failed_with(errno);
    discard();
    return result;
  }
  lock_ = interrupted_again([fd] { return posix_calls.dup(fd); });
  if (lock_ < 0) {
    failed_with(errno);
    discard();
    return Created::kFailed;
  }
  Created taken = take_group(fd, opened, replaced);
  if (taken != Created::kCreated) {
    failed_with(errno);
    discard();
  }
  return taken;
}

namespace {

// The new table is flushed to the disk before it takes the old one's
// place: otherwise a power cut just after the rename may leave an empty
// table on file systems that do not order the two (XFS; ext4 and btrfs
// do). On a share the closing flushes anyway.
bool flush_to_disk(int fd) {
  if (interrupted_again([fd] { return posix_calls.fdatasync(fd); }) == 0) return true;
  // A file system that cannot flush (some FUSE ones) has nothing to flush.
  return errno == EINVAL || errno == ENOSYS || errno == EROFS;
}

// A directory that lets files be made but not replaced (sticky, a mount
// point), or a file system that cannot rename at all (some FUSE and
// WebDAV mounts, a name across devices): the old file is written in place.
bool rename_refused(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EBUSY:
    case ENOSYS:
    case EOPNOTSUPP:
    case EXDEV:
    case EINVAL:
      return true;
    default:
      return false;
  }
}

// Whether the new file's name still names the file this run made: where
// others may rename and unlink this user's files (a directory that is not
// sticky), a file of theirs may have taken the name.
bool still_named(const char* name, int lock) {
  struct stat named {};
  struct stat made {};
  return lstat_interrupted_again(name, named) == 0 && fstat_interrupted_again(lock, made) == 0 &&
         same_file(named, made);
}

}  // namespace

// Opens `file` again on the new file, from its start, through the
// descriptor that holds its lock: never by its name, which someone else
// may have taken meanwhile.
bool Replacement::reopen_for_copying(File& file) {
  int copy = interrupted_again([this] { return posix_calls.dup(descriptor(lock_)); });
  if (copy < 0) return false;
  struct stat status {};
  if (fstat_interrupted_again(copy, status) != 0 ||
      interrupted_again([copy] { return posix_calls.lseek(copy, 0, SEEK_SET); }) != 0) {
    close_descriptor(copy);
    return false;
  }
  file.handle_ = copy;
  file.length_at_opening_ = static_cast<std::uint64_t>(status.st_size);
  file.position_ = 0;
  return true;
}

Replacement::Placed Replacement::put_in_place(File& file) {
  if (!created_) return Placed::kFailed;
  int fd = descriptor(file.handle_);
  if (!take_permissions(fd, replaced_, umask_at_creation) || !flush_to_disk(fd)) {
    failed_with(errno);
    discard();
    return Placed::kFailed;
  }
  if (!file.close()) {
    failure_ = file.failure();
    discard();
    return Placed::kFailed;
  }
  if (!still_named(name_.c_str(), descriptor(lock_))) {
    failure_ = Failure::kOther;
    discard();
    return Placed::kFailed;
  }
  int renamed = 0;
  {
    StoppingSignalsHeld held;
    renamed = interrupted_again([this] { return posix_calls.rename(name_.c_str(), replaced_); });
    if (renamed == 0) {
      created_ = false;
      // A stop from now on lets the run finish: its table is in place.
      new_file_state = kNewFilePlaced;
    }
  }
  if (renamed != 0) {
    // The lock on the new file stays until discard(): no other run takes
    // it for a leftover meanwhile.
    int error = errno;
    if (rename_refused(error) && reopen_for_copying(file)) return Placed::kRefused;
    failed_with(error);
    discard();
    return Placed::kFailed;
  }
  stop_removing_on_interrupt();
  return Placed::kPlaced;
}

void Replacement::discard() {
  if (created_) {
    {
      StoppingSignalsHeld held;
      new_file_state = kNoNewFile;
    }
    // Closed first: a FUSE file system hides a file still open instead of
    // removing it, by a rename that some of them refuse.
    stop_removing_on_interrupt();
    interrupted_again([this] { return posix_calls.unlink(name_.c_str()); });
    created_ = false;
    restore_handlers();
  }
  stop_removing_on_interrupt();
}

void Replacement::stop_removing_on_interrupt() {
  if (lock_ >= 0) {
    close_descriptor(descriptor(lock_));
    lock_ = -1;
  }
}

bool remove_leftover(const DirectoryEntry& entry) {
  const char* name = entry.name().data();  // the listing keeps every name terminated
  struct stat found {};
  if (lstat_interrupted_again(name, found) != 0) return false;
  if (!S_ISREG(found.st_mode) || found.st_nlink != 1 || found.st_uid != ::geteuid()) return false;
  int fd = open_interrupted_again(name, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat opened {};
  bool removed = false;
  // A running run holds its new file locked; a file system without locks
  // cannot tell, and its leftovers stay.
  if (fstat_interrupted_again(fd, opened) == 0 && same_file(opened, found) &&
      interrupted_again([fd] { return posix_calls.flock(fd, LOCK_EX | LOCK_NB); }) == 0 &&
      still_named(name, fd)) {
    removed = interrupted_again([name] { return posix_calls.unlink(name); }) == 0;
  }
  close_descriptor(fd);
  return removed;
}

}  // namespace platform
