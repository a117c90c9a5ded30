/*
 * Creates, in the given directory, a FIFO, symlinks to two device nodes, a subdirectory with a
 * link to it, a link to a missing target and a bound Unix-domain socket. Only the socket's
 * descriptor is kept, so the destructor can close it; the entries themselves stay on disk.
 */
#include "support/entries_not_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace testing_support {

namespace fs = std::filesystem;

EntriesNotFiles::EntriesNotFiles(const fs::path& directory) {
  if (::mkfifo((directory / "FIFO").c_str(), 0666) != 0) throw std::runtime_error("mkfifo");
  fs::create_symlink("/dev/zero", directory / "ZERO");
  fs::create_symlink("/dev/null", directory / "NULL");
  fs::create_directory(directory / "FOLDER");
  fs::create_directory_symlink(directory / "FOLDER", directory / "FOLDER.LNK");
  fs::create_symlink(directory / "GONE", directory / "DANGLING");
  socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (directory / "SOCKET").string();
  // sun_path must hold the path and its terminating zero, which the zeroed address supplies after
  // the copy, so a path as long as the array is refused.
  if (socket_ < 0 || path.size() >= sizeof address.sun_path) throw std::runtime_error("socket");
  std::copy(path.begin(), path.end(), address.sun_path);
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket_);
    throw std::runtime_error("bind");
  }
}

EntriesNotFiles::~EntriesNotFiles() {
  if (socket_ >= 0) ::close(socket_);
}

}  // namespace testing_support
