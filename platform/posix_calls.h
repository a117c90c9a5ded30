// Every system call that the POSIX platform layer makes, through one table
// of named entries. The program never changes it; a test replaces single
// entries to fail the calls that a real system fails only now and then (an
// I/O error on the k-th call, a read that gives one byte), in the same
// process, and puts them back.
#ifndef KALVERO_PLATFORM_POSIX_CALLS_H
#define KALVERO_PLATFORM_POSIX_CALLS_H

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

namespace platform {

struct PosixCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*stat)(const char* path, struct stat* status);
  int (*lstat)(const char* path, struct stat* status);
  int (*fstat)(int fd, struct stat* status);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* data, size_t size);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*close)(int fd);
  int (*fdatasync)(int fd);
  int (*dup)(int fd);
  int (*flock)(int fd, int operation);
  int (*ftruncate)(int fd, off_t length);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  ssize_t (*llistxattr)(const char* path, char* names, size_t size);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
  int (*isatty)(int fd);
  int (*statfs)(const char* path, struct statfs* status);
  int (*pthread_create)(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                        void* argument);
};

// The table in use. Entries are read at every call, from any thread; change
// them only while no run is going on.
extern PosixCalls posix_calls;

// The system's own calls, to put back or to call from a replacement.
const PosixCalls& posix_system_calls();

}  // namespace platform

#endif  // KALVERO_PLATFORM_POSIX_CALLS_H
