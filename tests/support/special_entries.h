// Entries a directory may hold besides files, made real: a FIFO, links to
// devices, a directory and a link to it, a dangling link and a listening
// socket. POSIX only.
#ifndef KALVERO_TESTS_SUPPORT_SPECIAL_ENTRIES_H
#define KALVERO_TESTS_SUPPORT_SPECIAL_ENTRIES_H

#include <filesystem>

namespace testing_support {

class SpecialEntries {
 public:
  // Makes them in `directory`; throws when one cannot be made.
  explicit SpecialEntries(const std::filesystem::path& directory);
  // Closes the socket.
  ~SpecialEntries();
  SpecialEntries(const SpecialEntries&) = delete;
  SpecialEntries& operator=(const SpecialEntries&) = delete;

 private:
  int socket_ = -1;
};

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_SPECIAL_ENTRIES_H
