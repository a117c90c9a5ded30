#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/posix_calls.h"
#include "support/fault_seam.h"

namespace testing_support {

namespace {

// The seam's state, shared by the replacement calls of every thread.
struct State {
  std::mutex mutex;
  std::size_t calls = 0;
  std::size_t fail_at = 0;
  Fault fault = Fault::kIoError;
  std::string failed_call;
  std::string console;
  long open_handles = 0;
  // Faults by file: the file's name, the call, and its open descriptors.
  std::string file;
  std::string file_call;
  Fault file_fault = Fault::kIoError;
  std::set<int> file_descriptors;
  bool remote = false;
  std::set<pthread_t> threads;
};

State& state() {
  static State the_state;
  return the_state;
}

const platform::PosixCalls& system() { return platform::posix_system_calls(); }

int error_of(Fault fault) {
  switch (fault) {
    case Fault::kIoError:
      return EIO;
    case Fault::kNoSpace:
      return ENOSPC;
    case Fault::kNotThere:
      return ENOENT;
    case Fault::kInterrupted:
      return EINTR;
    case Fault::kOneByte:
      break;
  }
  return 0;
}

const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Counts a call and tells whether, and how, it fails. `path` names the
// file where the call has one; otherwise `fd` is its descriptor.
struct Verdict {
  bool fails = false;
  Fault fault = Fault::kIoError;
};

Verdict count(const char* call, const char* path, int fd) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.calls;
  s.threads.insert(::pthread_self());
  Verdict verdict;
  if (s.fail_at != 0 && s.calls == s.fail_at) {
    verdict = {true, s.fault};
  } else if (!s.file.empty() && s.file_call == call &&
             (path != nullptr ? s.file == base_name(path) : s.file_descriptors.count(fd) > 0)) {
    verdict = {true, s.file_fault};
    s.file.clear();  // once
  }
  if (verdict.fails && verdict.fault != Fault::kOneByte && s.failed_call.empty()) s.failed_call = call;
  return verdict;
}

template <typename Result>
Result fail(Fault fault, Result failure) {
  errno = error_of(fault);
  return failure;
}

void opened(int fd, const char* path) {
  if (fd < 0) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.open_handles;
  if (!s.file.empty() && s.file == base_name(path)) s.file_descriptors.insert(fd);
}

void closed(int fd) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.open_handles;
  s.file_descriptors.erase(fd);
}

int faulty_open(const char* path, int flags, mode_t mode) {
  Verdict verdict = count("open", path, -1);
  if (verdict.fails && verdict.fault != Fault::kOneByte) return fail(verdict.fault, -1);
  int fd = system().open(path, flags, mode);
  opened(fd, path);
  return fd;
}

int faulty_stat(const char* path, struct stat* status) {
  Verdict verdict = count("stat", path, -1);
  if (verdict.fails && verdict.fault != Fault::kOneByte) return fail(verdict.fault, -1);
  return system().stat(path, status);
}

int faulty_fstat(int fd, struct stat* status) {
  Verdict verdict = count("fstat", nullptr, fd);
  if (verdict.fails && verdict.fault != Fault::kOneByte) return fail(verdict.fault, -1);
  return system().fstat(fd, status);
}

ssize_t faulty_read(int fd, void* buffer, size_t size) {
  Verdict verdict = count("read", nullptr, fd);
  if (verdict.fails && verdict.fault == Fault::kOneByte)
    return system().read(fd, buffer, size < 1 ? size : 1);
  if (verdict.fails) return fail(verdict.fault, ssize_t{-1});
  return system().read(fd, buffer, size);
}

ssize_t faulty_write(int fd, const void* data, size_t size) {
  if (fd == STDOUT_FILENO) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.console.append(static_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  }
  Verdict verdict = count("write", nullptr, fd);
  if (verdict.fails && verdict.fault == Fault::kOneByte) return system().write(fd, data, size < 1 ? size : 1);
  if (verdict.fails) return fail(verdict.fault, ssize_t{-1});
  return system().write(fd, data, size);
}

off_t faulty_lseek(int fd, off_t offset, int whence) {
  Verdict verdict = count("lseek", nullptr, fd);
  if (verdict.fails && verdict.fault != Fault::kOneByte) return fail(verdict.fault, off_t{-1});
  return system().lseek(fd, offset, whence);
}

int faulty_close(int fd) {
  Verdict verdict = count("close", nullptr, fd);
  // The descriptor goes whatever close() says, as on Linux.
  int result = system().close(fd);
  closed(fd);
  if (verdict.fails && verdict.fault != Fault::kOneByte) return fail(verdict.fault, -1);
  return result;
}

DIR* faulty_opendir(const char* path) {
  Verdict verdict = count("opendir", path, -1);
  if (verdict.fails && verdict.fault != Fault::kOneByte)
    return fail(verdict.fault, static_cast<DIR*>(nullptr));
  DIR* directory = system().opendir(path);
  if (directory != nullptr) {
    std::lock_guard<std::mutex> lock(state().mutex);
    ++state().open_handles;
  }
  return directory;
}

dirent* faulty_readdir(DIR* directory) {
  Verdict verdict = count("readdir", nullptr, -1);
  if (verdict.fails && verdict.fault != Fault::kOneByte)
    return fail(verdict.fault, static_cast<dirent*>(nullptr));
  return system().readdir(directory);
}

int faulty_closedir(DIR* directory) {
  Verdict verdict = count("closedir", nullptr, -1);
  int result = system().closedir(directory);
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    --state().open_handles;
  }
  if (verdict.fails && verdict.fault != Fault::kOneByte) return fail(verdict.fault, -1);
  return result;
}

// Standard output is taken, never a terminal.
int not_a_terminal(int) { return 0; }

int maybe_remote(const char* path, struct statfs* status) {
  int result = system().statfs(path, status);
  std::lock_guard<std::mutex> lock(state().mutex);
  if (result == 0 && state().remote) status->f_type = 0x6969;  // NFS
  return result;
}

}  // namespace

std::string fault_name(Fault fault) {
  switch (fault) {
    case Fault::kIoError:
      return "EIO";
    case Fault::kNoSpace:
      return "ENOSPC";
    case Fault::kNotThere:
      return "ENOENT";
    case Fault::kInterrupted:
      return "EINTR";
    case Fault::kOneByte:
      return "one byte";
  }
  return "?";
}

std::vector<Fault> platform_faults() {
  return {Fault::kIoError, Fault::kNoSpace, Fault::kNotThere, Fault::kInterrupted, Fault::kOneByte};
}

FaultSeam::FaultSeam() {
  platform::posix_calls = {faulty_open,    faulty_stat,     faulty_fstat,   faulty_read,
                           faulty_write,   faulty_lseek,    faulty_close,   faulty_opendir,
                           faulty_readdir, faulty_closedir, not_a_terminal, maybe_remote};
  arm(0, Fault::kIoError);
}

FaultSeam::~FaultSeam() {
  platform::posix_calls = platform::posix_system_calls();
  pretend_remote(false);
}

void FaultSeam::pretend_remote(bool remote) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().remote = remote;
}

void FaultSeam::arm(std::size_t k, Fault fault) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls = 0;
  s.fail_at = k;
  s.fault = fault;
  s.failed_call.clear();
  s.console.clear();
  s.open_handles = 0;
  s.file.clear();
  s.file_descriptors.clear();
  s.threads.clear();
}

void FaultSeam::arm_for_file(const std::string& file, const std::string& call, Fault fault) {
  arm(0, fault);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.file = file;
  s.file_call = call;
  s.file_fault = fault;
}

std::size_t FaultSeam::calls() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().calls;
}

std::string FaultSeam::failed_call() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().failed_call;
}

std::string FaultSeam::console() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().console;
}

std::size_t FaultSeam::threads_seen() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().threads.size();
}

long FaultSeam::open_handles() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().open_handles;
}

}  // namespace testing_support
