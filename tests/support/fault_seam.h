// Faults of the file and directory calls of the platform layer, made in the
// test's own process through the platform's table of system calls: the
// k-th call fails, or every call of one kind on one file. The same for
// every platform; each platform's file makes the faults its own way.
#ifndef KALVERO_TESTS_SUPPORT_FAULT_SEAM_H
#define KALVERO_TESTS_SUPPORT_FAULT_SEAM_H

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// What a failed call says, as each platform spells it (a dash: the
// platform has no such error).
enum class Fault {
  kIoError,       // EIO; on Windows a share whose connection dropped
  kNoSpace,       // ENOSPC; ERROR_DISK_FULL
  kNoMemory,      // ENOMEM; ERROR_NOT_ENOUGH_MEMORY; a thread's start throws std::bad_alloc
  kNotThere,      // ENOENT; ERROR_FILE_NOT_FOUND
  kDenied,        // EACCES; ERROR_ACCESS_DENIED
  kNotPermitted,  // EPERM; -
  kLinkLoop,      // ELOOP; ERROR_CANT_RESOLVE_FILENAME
  kNoSuchDevice,  // ENXIO; -
  kNoDevice,      // ENODEV; -
  kLocked,        // EAGAIN; ERROR_LOCK_VIOLATION
  kShared,        // -; ERROR_SHARING_VIOLATION
  kNoLocks,       // ENOLCK (a file system that keeps no locks); -
  kInterrupted,   // EINTR; -
  kOneByte,       // a read or a write that moves one byte; other calls unharmed
  kCrash,         // the process dies at the call, as by SIGKILL or a power cut
  kStopped,       // SIGINT (Ctrl+C) arrives at the call, which is then made; POSIX
  kStoppedAfter,  // SIGINT arrives as an opening returns; POSIX
  // What a rename meets where it cannot be made; not in platform_faults().
  kBusy,          // EBUSY (a mount point); -
  kNoSuchCall,    // ENOSYS (a FUSE file system without rename); -
  kNotSupported,  // EOPNOTSUPP; ERROR_NOT_SUPPORTED
  kCrossDevice,   // EXDEV; ERROR_NOT_SAME_DEVICE
  kInvalid,       // EINVAL; -
};

std::string fault_name(Fault fault);
// How GoogleTest names a fault in a test's parameters.
inline void PrintTo(Fault fault, std::ostream* out) { *out << fault_name(fault); }

// The new tables of runs are named the same for the seam, whatever their
// run's own letters: "Kalvero.txt.kalvero-new".
std::string seam_file_name(const std::string& name);

// The faults that this platform's calls can give, but the crash.
std::vector<Fault> platform_faults();

// Whether an opening that fails so means the file is not there for the
// program (absent, not a regular file, locked, denied to this user): a
// shop's directory holds such entries every day, and they are passed over.
bool means_absent(Fault fault);

// Replaces every file and directory call of the platform layer with one
// that counts it and fails it as armed, and takes what the program writes
// to the console; puts the system's calls back when it goes. One at a time.
class FaultSeam {
 public:
  FaultSeam();
  ~FaultSeam();
  FaultSeam(const FaultSeam&) = delete;
  FaultSeam& operator=(const FaultSeam&) = delete;

  // Starts counting the calls from zero and clears the console. From now
  // on the k-th call (from 1) fails with `fault`; k = 0 fails none.
  void arm(std::size_t k, Fault fault);
  // From now on the first call of the kind `call` on the file named `file`
  // fails with `fault`, whatever the order of calls. The kinds: "open",
  // "read", "close", the same on every platform.
  void arm_for_file(const std::string& file, const std::string& call, Fault fault);
  // Adds a second such fault to the first, without starting anew.
  void also_fail(const std::string& file, const std::string& call, Fault fault);
  // Runs `action` once, just before the first call of the kind `call` on
  // the file named `file` is made (as another program acting at that very
  // moment would). Cleared by arm().
  void before_call(const std::string& file, const std::string& call, std::function<void()> action);

  // Makes the current directory seem to lie on a network file system, so
  // that the heads of its files are read by the pool of threads.
  void pretend_remote(bool remote);

  std::size_t calls() const;
  // Every call since arm(), in order: its name, a space and its file's
  // name ("" where it has none).
  std::vector<std::string> calls_made() const;
  // The name of the call that was failed, or "" when none was.
  std::string failed_call() const;
  // The name of the file it was made on: named by the call or opened
  // before under that name; "" for a listing or none.
  std::string failed_file() const;
  // What the program wrote to the console since arm(), byte-exact.
  std::string console() const;
  // What it wrote to standard error since arm().
  std::string error_console() const;
  // How many threads have made calls since arm().
  std::size_t threads_seen() const;
  // Files and listings opened since arm() and not closed again.
  long open_handles() const;
};

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_FAULT_SEAM_H
