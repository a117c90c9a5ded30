// The fault seam on POSIX: every entry of the system-call table replaced.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/posix_calls.h"
#include "support/fault_seam.h"
#include "support/fault_seam_state.h"

namespace testing_support {

namespace {

using seam::Verdict;

// The table of real system calls, through which every wrapper makes its call when the verdict
// allows it.
const platform::PosixCalls& system() { return platform::posix_system_calls(); }

struct FaultCode {
  Fault fault;
  int error;
  const char* name;
  bool absent;        // an opening that fails so passes the entry over
  bool swept = true;  // one of platform_faults()
};

// Every error class this platform's calls give, and how the program is to
// take it at an opening: spelled out here, apart from the program's code.
constexpr FaultCode kFaults[] = {
    {Fault::kIoError, EIO, "EIO", false},
    {Fault::kNoSpace, ENOSPC, "ENOSPC", false},
    {Fault::kNoMemory, ENOMEM, "ENOMEM", false},
    {Fault::kNotThere, ENOENT, "ENOENT", true},
    {Fault::kDenied, EACCES, "EACCES", true},
    {Fault::kNotPermitted, EPERM, "EPERM", true},
    {Fault::kLinkLoop, ELOOP, "ELOOP", true},
    {Fault::kNoSuchDevice, ENXIO, "ENXIO", true},
    {Fault::kNoDevice, ENODEV, "ENODEV", true},
    {Fault::kLocked, EAGAIN, "EAGAIN", true},
    {Fault::kNoLocks, ENOLCK, "ENOLCK", false},
    {Fault::kInterrupted, EINTR, "EINTR", false},
    {Fault::kOneByte, 0, "one byte", false},
    {Fault::kBusy, EBUSY, "EBUSY", false, false},
    {Fault::kNoSuchCall, ENOSYS, "ENOSYS", false, false},
    {Fault::kNotSupported, EOPNOTSUPP, "EOPNOTSUPP", false, false},
    {Fault::kCrossDevice, EXDEV, "EXDEV", false, false},
    {Fault::kInvalid, EINVAL, "EINVAL", false, false},
};

// A linear search of kFaults. It returns nullptr for faults with no entry: the crash, the two
// stops, and kShared.
const FaultCode* code_of(Fault fault) {
  for (const FaultCode& code : kFaults) {
    if (code.fault == fault) return &code;
  }
  return nullptr;
}

// Strips the directory and folds a run's new-table name, so
// "/tmp/x/Kalvero.txt.kalvero-new-a1b2c3" is seen by rules and the log as
// "Kalvero.txt.kalvero-new".
std::string base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return seam_file_name(slash != nullptr ? slash + 1 : path);
}

// Path calls pass the call name as the kind too, with handle 0; the name they give is what rules
// compare against.
Verdict count_named(const char* call, const char* path) {
  std::string name = base_name(path);
  return seam::count(call, call, &name, 0);
}

Verdict count_on(const char* call, int fd) { return seam::count(call, call, nullptr, fd); }

template <typename Result>
Result fail(Fault fault, Result failure) {
  const FaultCode* code = code_of(fault);
  errno = code != nullptr ? code->error : EIO;
  return failure;
}

// A listing's pointer serves as its handle, alongside file descriptors, in the seam's map of
// names.
std::intptr_t handle_of(DIR* directory) { return reinterpret_cast<std::intptr_t>(directory); }

int faulty_open(const char* path, int flags, mode_t mode) {
  Verdict verdict = count_named("open", path);
  // An outright fault fails the open before it is made, so no file is created or opened.
  if (verdict.outright()) return fail(verdict.fault, -1);
  int fd = system().open(path, flags, mode);
  // The descriptor is recorded under the folded base name, so rules for the new table also catch
  // reads and writes on it.
  if (fd >= 0) seam::opened(fd, base_name(path));
  // Here the file is already open when SIGINT arrives, and the descriptor is still returned.
  if (verdict.fails && verdict.fault == Fault::kStoppedAfter) seam::stop();
  return fd;
}

int faulty_stat(const char* path, struct stat* status) {
  Verdict verdict = count_named("stat", path);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().stat(path, status);
}

int faulty_lstat(const char* path, struct stat* status) {
  Verdict verdict = count_named("lstat", path);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().lstat(path, status);
}

int faulty_fstat(int fd, struct stat* status) {
  Verdict verdict = count_on("fstat", fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().fstat(fd, status);
}

ssize_t faulty_read(int fd, void* buffer, size_t size) {
  Verdict verdict = count_on("read", fd);
  if (verdict.outright()) return fail(verdict.fault, ssize_t{-1});
  // A verdict that fails without being outright limits the read to one byte; a read of one byte or
  // none is passed on unchanged.
  return system().read(fd, buffer, verdict.fails && size > 1 ? 1 : size);
}

ssize_t faulty_write(int fd, const void* data, size_t size) {
  // Console output is kept by the seam and reported as fully written. It is never counted, logged
  // or failed, and never reaches the real descriptor.
  if (fd == STDOUT_FILENO) {
    seam::take_console(static_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  }
  if (fd == STDERR_FILENO) {
    seam::take_error_console(static_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  }
  Verdict verdict = count_on("write", fd);
  if (verdict.outright()) return fail(verdict.fault, ssize_t{-1});
  return system().write(fd, data, verdict.fails && size > 1 ? 1 : size);
}

off_t faulty_lseek(int fd, off_t offset, int whence) {
  Verdict verdict = count_on("lseek", fd);
  if (verdict.outright()) return fail(verdict.fault, off_t{-1});
  return system().lseek(fd, offset, whence);
}

int faulty_close(int fd) {
  Verdict verdict = count_on("close", fd);
  // The descriptor goes whatever close() says, as on Linux; it is
  // forgotten first, since another thread may be given it at once.
  seam::closed(fd);
  int result = system().close(fd);
  // An outright fault is reported, with errno set, only after the real close has run, whatever
  // that returned.
  if (verdict.outright()) return fail(verdict.fault, -1);
  return result;
}

int faulty_fdatasync(int fd) {
  Verdict verdict = count_on("fdatasync", fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().fdatasync(fd);
}

int faulty_dup(int fd) {
  Verdict verdict = count_on("dup", fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  int copy = system().dup(fd);
  // A copy is named "(a copy)", so no file rule follows the original file to the duplicate.
  if (copy >= 0) seam::opened(copy, "(a copy)");
  return copy;
}

int faulty_flock(int fd, int operation) {
  Verdict verdict = count_on("flock", fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().flock(fd, operation);
}

int faulty_ftruncate(int fd, off_t length) {
  Verdict verdict = count_on("ftruncate", fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().ftruncate(fd, length);
}

int faulty_fchmod(int fd, mode_t mode) {
  Verdict verdict = count_on("fchmod", fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().fchmod(fd, mode);
}

int faulty_fchown(int fd, uid_t owner, gid_t group) {
  Verdict verdict = count_on("fchown", fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().fchown(fd, owner, group);
}

int faulty_rename(const char* from, const char* to) {
  // Counted and matched by the source name only; the target name plays no part in the verdict.
  Verdict verdict = count_named("rename", from);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().rename(from, to);
}

ssize_t faulty_llistxattr(const char* path, char* names, size_t size) {
  Verdict verdict = count_named("llistxattr", path);
  if (verdict.outright()) return fail(verdict.fault, ssize_t{-1});
  return system().llistxattr(path, names, size);
}

int faulty_unlink(const char* path) {
  Verdict verdict = count_named("unlink", path);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().unlink(path);
}

DIR* faulty_opendir(const char* path) {
  Verdict verdict = count_named("opendir", path);
  if (verdict.outright()) return fail(verdict.fault, static_cast<DIR*>(nullptr));
  DIR* directory = system().opendir(path);
  // Listings are recorded with no name, so calls on them log an empty file name and join no file
  // rule.
  if (directory != nullptr) seam::opened(handle_of(directory), std::string());
  return directory;
}

dirent* faulty_readdir(DIR* directory) {
  Verdict verdict = seam::count("readdir", "readdir", nullptr, handle_of(directory));
  if (verdict.outright()) return fail(verdict.fault, static_cast<dirent*>(nullptr));
  return system().readdir(directory);
}

int faulty_closedir(DIR* directory) {
  Verdict verdict = seam::count("closedir", "closedir", nullptr, handle_of(directory));
  // As with close, the handle is forgotten and the listing is closed before any fault is reported.
  seam::closed(handle_of(directory));
  int result = system().closedir(directory);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return result;
}

// Standard output is taken, never a terminal.
int not_a_terminal(int) { return 0; }

int maybe_remote(const char* path, struct statfs* status) {
  int result = system().statfs(path, status);
  // Not counted; it only alters the result of a call that succeeded.
  if (result == 0 && seam::remote()) status->f_type = 0x6969;  // NFS
  return result;
}

// A thread's start fails with an error number, or, out of memory, throws
// as the allocation of its start record would.
int faulty_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                          void* argument) {
  // Counted under the kind "thread", with no file and handle 0.
  Verdict verdict = seam::count("pthread_create", "thread", nullptr, 0);
  if (verdict.outright()) {
    if (verdict.fault == Fault::kNoMemory) throw std::bad_alloc();
    const FaultCode* code = code_of(verdict.fault);
    // pthread_create reports errors by its return value rather than errno, so the error number is
    // returned, with EAGAIN for a fault without an entry.
    return code != nullptr ? code->error : EAGAIN;
  }
  return system().pthread_create(thread, attributes, run, argument);
}

}  // namespace

namespace seam {

// Raised in the calling process, so the process receives SIGINT as it would from Ctrl+C.
void stop() { ::kill(::getpid(), SIGINT); }

void die() {
  ::kill(::getpid(), SIGKILL);
  // Reached only if kill returns; 137 is the status a shell shows for a process killed by signal 9
  // (128 + 9).
  _exit(137);
}

}  // namespace seam

std::string fault_name(Fault fault) {
  // The crash and stop faults have no table entry and are named here; any other fault without an
  // entry is named "?".
  if (fault == Fault::kCrash) return "crash";
  if (fault == Fault::kStopped) return "stopped";
  if (fault == Fault::kStoppedAfter) return "stopped after";
  const FaultCode* code = code_of(fault);
  return code != nullptr ? code->name : "?";
}

// Keeps the swept entries in table order, leaving out the rename-only faults; the crash and stop
// faults are not in the table at all.
std::vector<Fault> platform_faults() {
  std::vector<Fault> faults;
  for (const FaultCode& code : kFaults) {
    if (code.swept) faults.push_back(code.fault);
  }
  return faults;
}

bool means_absent(Fault fault) {
  // A fault with no entry never means absent.
  const FaultCode* code = code_of(fault);
  return code != nullptr && code->absent;
}

FaultSeam::FaultSeam() {
  // Aggregate initialization, so the wrappers must follow the order of the members of
  // platform::PosixCalls; the whole table is replaced in one assignment.
  platform::posix_calls = {faulty_open,       faulty_stat,    faulty_lstat,         faulty_fstat,
                           faulty_read,       faulty_write,   faulty_lseek,         faulty_close,
                           faulty_fdatasync,  faulty_dup,     faulty_flock,         faulty_ftruncate,
                           faulty_fchmod,     faulty_fchown,  faulty_rename,        faulty_unlink,
                           faulty_llistxattr, faulty_opendir, faulty_readdir,       faulty_closedir,
                           not_a_terminal,    maybe_remote,   faulty_pthread_create};
  // Clears whatever an earlier seam left in the process-wide state.
  arm(0, Fault::kIoError);
}

FaultSeam::~FaultSeam() {
  // Restores the real calls and clears the remote flag, which arm() leaves untouched.
  platform::posix_calls = platform::posix_system_calls();
  pretend_remote(false);
}

}  // namespace testing_support
