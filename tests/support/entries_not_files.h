// Entries a directory may hold besides files, made real: a FIFO, links to
// devices, a directory and a link to it, a dangling link and a listening
// socket. POSIX only.
#ifndef KALVERO_TESTS_SUPPORT_ENTRIES_NOT_FILES_H
#define KALVERO_TESTS_SUPPORT_ENTRIES_NOT_FILES_H

#include <filesystem>

namespace testing_support {

class EntriesNotFiles {
 public:
  // Makes them in `directory`; throws when one cannot be made.
  explicit EntriesNotFiles(const std::filesystem::path& directory);
  // Closes the socket.
  ~EntriesNotFiles();
  EntriesNotFiles(const EntriesNotFiles&) = delete;
  EntriesNotFiles& operator=(const EntriesNotFiles&) = delete;

 private:
  int socket_ = -1;
};

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_ENTRIES_NOT_FILES_H
