// Win32 implementation of the platform layer.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

// Every opening shares reading and writing, so that the scan can read the
// table file while it is open for writing, and a shop's viewer can keep it
// open across runs.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr UINT kCodePage866 = 866;

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t stored(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

bool write_to_console(HANDLE console, std::string_view message) {
  std::string text;
  for (char c : message) {
    if (c == '\n') text += '\r';
    text += c;
  }
  int size = ::MultiByteToWideChar(kCodePage866, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return text.empty();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(kCodePage866, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  DWORD written = 0;
  return ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
         written == wide.size();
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

std::wstring current_directory() {
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::wstring();
  std::wstring directory(size, L'\0');
  DWORD length = ::GetCurrentDirectoryW(size, &directory[0]);
  if (length == 0 || length >= size) return std::wstring();
  directory.resize(length);
  return directory;
}

// A listed entry's path: the current directory and the entry's wide name,
// joined without any of the Win32 rules.
std::wstring entry_path(const std::wstring& name) {
  std::wstring directory = current_directory();
  if (directory.empty()) return std::wstring();
  if (directory.back() != L'\\') directory += L'\\';
  return literal_path(directory + name);
}

std::wstring wide_from_ansi(const char* text) {
  int size = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size) - 1);
  return wide;
}

// A name the program itself gives (Kalvero.txt, Sorvane.cfg, or a test's
// path): made a full path once, by the ordinary rules, then taken literally.
std::wstring named_path(const char* name) {
  std::wstring wide = wide_from_ansi(name);
  if (wide.empty()) return std::wstring();
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::wstring full(size, L'\0');
  DWORD length = ::GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
  if (length == 0 || length >= size) return std::wstring();
  full.resize(length);
  return literal_path(full);
}

// The ANSI spelling that FindFirstFileA gives, best-fit mapping and "?"
// included: the selection files that shops keep name their files that way.
std::string ansi_name(const wchar_t* name) {
  int size = ::WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string ansi(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, name, -1, &ansi[0], size, nullptr, nullptr);
  ansi.resize(static_cast<std::size_t>(size) - 1);
  return ansi;
}

std::string_view as_bytes(const wchar_t* name) {
  return std::string_view(reinterpret_cast<const char*>(name), std::wcslen(name) * sizeof(wchar_t));
}

std::wstring wide_of(std::string_view bytes) {
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(&wide[0], bytes.data(), wide.size() * sizeof(wchar_t));
  return wide;
}

// Opens the literal path if it is a disk file. A directory is refused by its
// attributes before any opening; what opens but is not a disk file (a pipe,
// a device) is refused by its type. Returns the handle, or -1.
std::intptr_t open_disk_file(const std::wstring& path, DWORD access, DWORD disposition) {
  if (path.empty()) return -1;
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  HANDLE file =
      ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return -1;
  }
  return stored(file);
}

}  // namespace

ListingResult list_current_directory(Listing& entries) {
  WIN32_FIND_DATAW entry;
  // Closed however the listing ends, running out of memory included.
  std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> find(::FindFirstFileW(L"*.*", &entry), ::FindClose);
  if (find.get() == INVALID_HANDLE_VALUE) {
    find.release();
    return ListingResult::kCannotStart;
  }
  for (;;) {
    EntryKind kind =
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kNotAFile : EntryKind::kFile;
    entries.add(ansi_name(entry.cFileName), as_bytes(entry.cFileName), kind);
    if (!::FindNextFileW(find.get(), &entry)) {
      return ::GetLastError() == ERROR_NO_MORE_FILES ? ListingResult::kListed : ListingResult::kFailedPartWay;
    }
  }
}

File::~File() { close(); }

bool File::open_for_reading(const DirectoryEntry& entry) {
  close();
  if (entry.kind() == EntryKind::kNotAFile) return false;
  handle_ = open_disk_file(entry_path(wide_of(entry.reopen())), GENERIC_READ, OPEN_EXISTING);
  return handle_ != -1;
}

bool File::open_for_reading(const char* name) {
  close();
  handle_ = open_disk_file(named_path(name), GENERIC_READ, OPEN_EXISTING);
  return handle_ != -1;
}

bool File::create_for_writing(const char* name) {
  close();
  handle_ = open_disk_file(named_path(name), GENERIC_WRITE, CREATE_ALWAYS);
  return handle_ != -1;
}

bool File::open_for_appending(const char* name) {
  close();
  handle_ = open_disk_file(named_path(name), FILE_APPEND_DATA | SYNCHRONIZE, OPEN_EXISTING);
  return handle_ != -1;
}

long long File::read(void* buffer, std::size_t size) {
  // A share may give less than asked before the end: only a read of
  // nothing ends the file.
  char* bytes = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < size) {
    DWORD got = 0;
    DWORD chunk = size - total > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size - total);
    if (!::ReadFile(handle_of(handle_), bytes + total, chunk, &got, nullptr)) return -1;
    if (got == 0) break;
    total += got;
  }
  return static_cast<long long>(total);
}

bool File::seek(std::uint64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(handle_of(handle_), position, nullptr, FILE_BEGIN) != 0;
}

bool File::size(std::uint64_t& length) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle_of(handle_), &size)) return false;
  length = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

bool File::write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::WriteFile(handle_of(handle_), bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool File::close() {
  if (handle_ == -1) return true;
  HANDLE file = handle_of(handle_);
  handle_ = -1;
  return ::CloseHandle(file) != 0;
}

bool write_console(std::string_view message) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != INVALID_HANDLE_VALUE && out != nullptr && ::GetConsoleMode(out, &mode)) {
    // Shown right whatever code page the console has; none is set.
    return write_to_console(out, message);
  }
  // Redirected: the code-page-866 bytes through the C runtime's text stream,
  // which turns each "\n" into CR LF.
  return std::fwrite(message.data(), 1, message.size(), stdout) == message.size() && std::fflush(stdout) == 0;
}

}  // namespace platform
