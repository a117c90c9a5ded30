// POSIX: the current directory's entries, as readdir() gives them.
#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string>

#include "encoding/code_pages.h"
#include "platform/platform.h"
#include "platform/posix_calls.h"

namespace platform {

namespace {

EntryKind kind_of(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      return EntryKind::kNotAFile;
    default:  // a link, or a file system that does not fill d_type
      return EntryKind::kUnknown;
  }
}

// The Windows-1251 spelling of a name in UTF-8 beyond ASCII, as the shop's
// Windows PCs write it; empty where the name has none that is exact (or is
// ASCII, the same in both). Made in `spelling`, which it views.
std::string_view cp1251_spelling(std::string_view name, std::string& spelling) {
  if (encoding::is_ascii(name) || !encoding::cp1251_from_utf8(name, spelling)) return std::string_view();
  return spelling;
}

// As close_descriptor(): the stream is gone whatever closedir() says.
bool close_directory(DIR* directory) { return posix_calls.closedir(directory) == 0 || errno == EINTR; }

struct DirectoryCloser {
  void operator()(DIR* directory) const { close_directory(directory); }
};

}  // namespace

ListingResult list_current_directory(Listing& entries) {
  std::string second;
  DIR* opened = nullptr;
  do {
    opened = posix_calls.opendir(".");
  } while (opened == nullptr && errno == EINTR);
  if (opened == nullptr) return ListingResult::kFailed;
  // Closed however the listing ends, running out of memory included.
  std::unique_ptr<DIR, DirectoryCloser> directory(opened);
  for (;;) {
    // readdir() tells the end from an error only by errno.
    errno = 0;
    const dirent* entry = posix_calls.readdir(directory.get());
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      if (errno != 0) return ListingResult::kFailed;
      break;
    }
    std::string_view name = entry->d_name;
    entries.add(name, cp1251_spelling(name, second), std::string_view(), kind_of(entry->d_type));
  }
  // A directory stream that does not close cleanly may not have been read
  // cleanly either.
  return close_directory(directory.release()) ? ListingResult::kListed : ListingResult::kFailed;
}

bool names_ignore_case() { return false; }

}  // namespace platform
