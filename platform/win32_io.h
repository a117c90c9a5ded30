// What every part of the Win32 platform layer does the same way: which
// errors mean "not there", literal paths, writes made whole, disk files
// opened by handle. For the platform's Win32 files alone.
#ifndef KALVERO_PLATFORM_WIN32_IO_H
#define KALVERO_PLATFORM_WIN32_IO_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform {

// Every opening shares reading and writing, so that the scan can read the
// table file while it is open for writing, and a shop's viewer can keep it
// open across runs.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take a DWORD; a piece this size fits any of them.
constexpr std::size_t kLargestTransfer = 0x40000000;

inline HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
inline std::intptr_t stored(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// The errors that say an entry is not there, or not for us: absent, not a
// file, denied to this user, locked or being deleted by another program.
// Every other error (a share that dropped, a bad sector, no handles left)
// is a fault.
bool means_not_there(DWORD error);
OpenResult failure_of(DWORD error);
// What an error tells the shop.
Failure failure_kind(DWORD error);

// Writes all `size` bytes, however few each call takes.
bool write_all(HANDLE file, const char* bytes, std::size_t size);

// The file system's own spelling of a full path: "\\?\" in front turns off
// the Win32 rules that would change which file is meant.
std::wstring literal_path(const std::wstring& full_path);

// The literal path of the directory listed last, with a backslash at its
// end: its entries are opened as this and their wide names. Set before
// any entry is opened, and only read while they are.
std::wstring& listed_directory();

// The root of a literal directory path, "\\?\C:\" or
// "\\?\UNC\server\share\": its length there, and its ordinary spelling,
// "C:\" or "\\server\share\", as GetDriveTypeW takes it.
struct Root {
  std::size_t length;
  std::wstring spelling;
};
Root root_of(const std::wstring& directory);

// A name the program itself gives (Kalvero.txt, Sorvane.cfg, or a test's
// path): made a full path once, by the ordinary rules, then taken
// literally. Empty when that fails.
std::wstring named_path(const char* name);

// The wide name that a listed entry keeps in its bytes.
std::wstring wide_of(std::string_view bytes);

// Opens the literal path if it is a disk file; what opens but is not one
// (a pipe, a device) is closed again and not there. Gives the handle.
OpenResult open_disk_file(const std::wstring& path, DWORD access, DWORD disposition, std::intptr_t& handle,
                          DWORD share = kShareAll, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// A named file: a directory of that name is refused by its attributes
// before any opening.
OpenResult open_named_file(const char* name, DWORD access, DWORD disposition, std::intptr_t& handle);

}  // namespace platform

#endif  // KALVERO_PLATFORM_WIN32_IO_H
