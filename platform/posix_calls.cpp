// The POSIX system calls that the platform layer makes, as the program
// makes them: the system's own.
#include "platform/posix_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

namespace {

// Each lambda forwards its arguments unchanged to the system function of the same name, listed in
// the order of the PosixCalls fields so that each entry lands in its own field. Lambdas with no
// captures convert to the plain function pointers those fields hold. The dup entry uses
// F_DUPFD_CLOEXEC, so the copy is the lowest free descriptor and is closed on exec.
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
    [](const char* path, char* names, size_t size) { return ::llistxattr(path, names, size); },
    [](const char* path) { return ::opendir(path); },
    [](DIR* directory) { return ::readdir(directory); },
    [](DIR* directory) { return ::closedir(directory); },
    [](int fd) { return ::isatty(fd); },
    [](const char* path, struct statfs* status) { return ::statfs(path, status); },
    [](pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
      // Unlike the entries that report failure through errno, pthread_create returns its error
      // number directly.
      return ::pthread_create(thread, attributes, run, argument);
    },
};

}  // namespace

// Starts as a copy of the system table, so every entry works until a test replaces one.
PosixCalls posix_calls = kSystemCalls;

// A replacement calls through this const table to reach the real call, even while posix_calls
// holds that replacement.
const PosixCalls& posix_system_calls() { return kSystemCalls; }

}  // namespace platform
