// The fault seam on POSIX: every entry of the system-call table replaced.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_calls.h"
#include "support/fault_seam.h"
#include "support/fault_seam_state.h"

namespace testing_support {

namespace {

using seam::Verdict;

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

std::string base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

Verdict count_named(const char* call, const char* path) {
  std::string name = base_name(path);
  return seam::count(call, call, &name, 0);
}

Verdict count_on(const char* call, int fd) { return seam::count(call, call, nullptr, fd); }

template <typename Result>
Result fail(Fault fault, Result failure) {
  errno = error_of(fault);
  return failure;
}

std::intptr_t handle_of(DIR* directory) { return reinterpret_cast<std::intptr_t>(directory); }

int faulty_open(const char* path, int flags, mode_t mode) {
  Verdict verdict = count_named("open", path);
  if (verdict.outright()) return fail(verdict.fault, -1);
  int fd = system().open(path, flags, mode);
  if (fd >= 0) seam::opened(fd, base_name(path));
  return fd;
}

int faulty_stat(const char* path, struct stat* status) {
  Verdict verdict = count_named("stat", path);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().stat(path, status);
}

int faulty_fstat(int fd, struct stat* status) {
  Verdict verdict = count_on("fstat", fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return system().fstat(fd, status);
}

ssize_t faulty_read(int fd, void* buffer, size_t size) {
  Verdict verdict = count_on("read", fd);
  if (verdict.outright()) return fail(verdict.fault, ssize_t{-1});
  return system().read(fd, buffer, verdict.fails && size > 1 ? 1 : size);
}

ssize_t faulty_write(int fd, const void* data, size_t size) {
  if (fd == STDOUT_FILENO) {
    seam::take_console(static_cast<const char*>(data), size);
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
  // The descriptor goes whatever close() says, as on Linux.
  int result = system().close(fd);
  seam::closed(fd);
  if (verdict.outright()) return fail(verdict.fault, -1);
  return result;
}

DIR* faulty_opendir(const char* path) {
  Verdict verdict = count_named("opendir", path);
  if (verdict.outright()) return fail(verdict.fault, static_cast<DIR*>(nullptr));
  DIR* directory = system().opendir(path);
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
  int result = system().closedir(directory);
  seam::closed(handle_of(directory));
  if (verdict.outright()) return fail(verdict.fault, -1);
  return result;
}

// Standard output is taken, never a terminal.
int not_a_terminal(int) { return 0; }

int maybe_remote(const char* path, struct statfs* status) {
  int result = system().statfs(path, status);
  if (result == 0 && seam::remote()) status->f_type = 0x6969;  // NFS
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

}  // namespace testing_support
