// Win32: byte-exact files, opened only where they are disk files, by
// their literal paths.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32_calls.h"
#include "platform/win32_io.h"

namespace platform {

File::~File() { close(); }

OpenResult File::open_for_reading(const DirectoryEntry& entry) {
  close();
  if (entry.kind() == EntryKind::kNotAFile) return OpenResult::kNotThere;
  if (listed_directory().empty()) return OpenResult::kFailed;
  return open_disk_file(listed_directory() + wide_of(entry.reopen()), GENERIC_READ, OPEN_EXISTING, handle_);
}

OpenResult File::open_for_reading(const char* name) {
  close();
  return open_named_file(name, GENERIC_READ, OPEN_EXISTING, handle_);
}

bool File::failed_with(int error) {
  failure_ = failure_kind(static_cast<DWORD>(error));
  return false;
}

bool File::create_for_writing(const char* name) {
  close();
  ::SetLastError(ERROR_DIRECTORY);  // what a name that is no disk file is told as
  if (open_named_file(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, handle_) == OpenResult::kOpened) {
    return true;
  }
  return failed_with(static_cast<int>(::GetLastError()));
}

long long File::read(void* buffer, std::size_t size) {
  // A share may give less than asked before the end: only a read of
  // nothing ends the file.
  char* bytes = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < size) {
    DWORD got = 0;
    DWORD chunk = size - total > kLargestTransfer ? static_cast<DWORD>(kLargestTransfer)
                                                  : static_cast<DWORD>(size - total);
    if (!win32_calls.ReadFile(handle_of(handle_), bytes + total, chunk, &got, nullptr)) {
      failed_with(static_cast<int>(::GetLastError()));
      return -1;
    }
    if (got == 0) break;
    total += got;
  }
  return static_cast<long long>(total);
}

bool File::seek(std::uint64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return win32_calls.SetFilePointerEx(handle_of(handle_), position, nullptr, FILE_BEGIN) != 0;
}

bool File::write(const void* data, std::size_t size) {
  return write_all(handle_of(handle_), static_cast<const char*>(data), size) ||
         failed_with(static_cast<int>(::GetLastError()));
}

bool File::close() {
  if (handle_ == -1) return true;
  HANDLE file = handle_of(handle_);
  handle_ = -1;
  return win32_calls.CloseHandle(file) != 0 || failed_with(static_cast<int>(::GetLastError()));
}

}  // namespace platform
