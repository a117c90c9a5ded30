// The Win32 platform layer's common ground.
#include "platform/win32_io.h"

#include <cstring>

#include "platform/win32_calls.h"

namespace platform {

bool means_not_there(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_DELETE_PENDING:
    case ERROR_CANT_ACCESS_FILE:       // a link that cannot be followed
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of links
      return true;
    default:
      return false;
  }
}

OpenResult failure_of(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return OpenResult::kRefused;
    default:
      return means_not_there(error) ? OpenResult::kNotThere : OpenResult::kFailed;
  }
}

Failure failure_kind(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Failure::kNoSpace;
    case ERROR_WRITE_PROTECT:
      return Failure::kReadOnly;
    case ERROR_ACCESS_DENIED:
      return Failure::kDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Failure::kHeld;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return Failure::kNotAFile;
    default:
      return Failure::kOther;
  }
}

bool write_all(HANDLE file, const char* bytes, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    DWORD chunk = size > kLargestTransfer ? static_cast<DWORD>(kLargestTransfer) : static_cast<DWORD>(size);
    if (!win32_calls.WriteFile(file, bytes, chunk, &written, nullptr)) return false;
    // Nothing written and no error: asking again would never end.
    if (written == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

// The file system's own spelling of a path: "\\?\" in front of a full
// path turns off the Win32 rules that would change which file is meant (a
// DOS device name such as COM1.UCP, a trailing dot or space, the length
// limit). A share's path "\\server\share" becomes "\\?\UNC\server\share".
std::wstring literal_path(const std::wstring& full_path) {
  if (full_path.compare(0, 4, L"\\\\?\\") == 0) return full_path;
  if (full_path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full_path.substr(2);
  return L"\\\\?\\" + full_path;
}

std::wstring& listed_directory() {
  static std::wstring directory;
  return directory;
}

Root root_of(const std::wstring& directory) {
  if (directory.size() < 4) return Root{directory.size(), std::wstring()};
  const std::wstring unc = L"\\\\?\\UNC\\";
  if (directory.compare(0, unc.size(), unc) == 0) {
    std::size_t share_end = directory.find(L'\\', directory.find(L'\\', unc.size()) + 1);
    std::size_t length = share_end == std::wstring::npos ? directory.size() : share_end + 1;
    return Root{length, L"\\\\" + directory.substr(unc.size(), length - unc.size())};
  }
  std::size_t drive_end = directory.find(L'\\', 4);
  std::size_t length = drive_end == std::wstring::npos ? directory.size() : drive_end + 1;
  return Root{length, directory.substr(4, length - 4)};
}

namespace {

std::wstring wide_from_ansi(const char* text) {
  int size = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size) - 1);
  return wide;
}

}  // namespace

std::wstring named_path(const char* name) {
  std::wstring wide = wide_from_ansi(name);
  if (wide.empty()) return std::wstring();
  DWORD size = win32_calls.GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::wstring full(size, L'\0');
  DWORD length = win32_calls.GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
  if (length == 0 || length >= size) return std::wstring();
  full.resize(length);
  return literal_path(full);
}

std::wstring wide_of(std::string_view bytes) {
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(&wide[0], bytes.data(), wide.size() * sizeof(wchar_t));
  return wide;
}

OpenResult open_disk_file(const std::wstring& path, DWORD access, DWORD disposition, std::intptr_t& handle,
                          DWORD share, DWORD flags) {
  handle = -1;
  HANDLE file = win32_calls.CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failure_of(::GetLastError());
  DWORD type = win32_calls.GetFileType(file);
  if (type != FILE_TYPE_DISK) {
    // FILE_TYPE_UNKNOWN is also how the call itself fails.
    bool failed = type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR;
    win32_calls.CloseHandle(file);
    return failed ? OpenResult::kFailed : OpenResult::kNotThere;
  }
  handle = stored(file);
  return OpenResult::kOpened;
}

OpenResult open_named_file(const char* name, DWORD access, DWORD disposition, std::intptr_t& handle) {
  handle = -1;
  std::wstring path = named_path(name);
  if (path.empty()) return OpenResult::kFailed;
  DWORD attributes = win32_calls.GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    // A file yet to be created is not there, and that is no failure.
    if (!means_not_there(error)) return OpenResult::kFailed;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return OpenResult::kNotThere;
  }
  return open_disk_file(path, access, disposition, handle);
}

// The Windows heap returns large blocks on its own.
void keep_memory_compact() {}

}  // namespace platform
