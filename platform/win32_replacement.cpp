// Win32: a new file beside the old one, put in its place once whole by
// ReplaceFileW (which keeps the old file's attributes and security), or
// by MoveFileExW where there is no old file.
//
// The directory may be one that other users write: the new file is only
// ever made, under a name of this run's own (CREATE_NEW, following no
// reparse point), and checked once open; nothing found under such a name
// is ever opened for writing, and a leftover of a killed run is only ever
// deleted.
#include <windows.h>

#include <string>

#include "platform/new_file_name.h"
#include "platform/platform.h"
#include "platform/win32_calls.h"
#include "platform/win32_io.h"

namespace platform {

Replaced examine_replaced(const char* name) {
  std::wstring path = named_path(name);
  if (path.empty()) return Replaced::kFailed;
  DWORD attributes = win32_calls.GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Replaced::kNothing;
    // A name this user may not look at: the plain rewrite decides.
    return means_not_there(error) ? Replaced::kInPlace : Replaced::kFailed;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Replaced::kNotAFile;
  // A link is written through; a replacement would put a file in its place.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Replaced::kInPlace;
  // A table its owner made read-only stays as it is, as a plain rewrite
  // leaves it.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return Replaced::kNotWritable;
  // A replacement would leave the file's other names with the old table.
  HANDLE file = win32_calls.CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Replaced::kNothing;
    return means_not_there(error) ? Replaced::kInPlace : Replaced::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION information;
  BOOL known = win32_calls.GetFileInformationByHandle(file, &information);
  BOOL closed = win32_calls.CloseHandle(file);
  if (!known || !closed) return Replaced::kFailed;
  return information.nNumberOfLinks > 1 ? Replaced::kInPlace : Replaced::kFile;
}

namespace {

// What Ctrl+C, Ctrl+Break or the closing of the console find: no new file
// (the program ends), one being made or put in place (waited for), one
// being written (removed, then the program ends), or the new table in
// place (the run finishes). The handler runs on a thread of its own, so
// the state changes by interlocked exchange.
enum : LONG {
  kNoNewFile,
  kMakingNewFile,
  kWritingNewFile,
  kPlacingNewFile,
  kNewFilePlaced,
  kStoppingForGood,
  kWritingInPlace
};
volatile LONG new_file_state = kNoNewFile;
std::wstring& new_file_path() {
  static std::wstring path;
  return path;
}
bool handler_installed = false;
// What a stop says on standard error while the last table stays.
std::string& stop_message() {
  static std::string message;
  return message;
}
// How Windows ends a program stopped from its console.
constexpr UINT kStoppedFromTheConsole = 0xC000013A;

BOOL WINAPI remove_new_file_and_stop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  for (;;) {
    LONG state = ::InterlockedCompareExchange(&new_file_state, kStoppingForGood, kWritingNewFile);
    if (state == kWritingNewFile) {
      // Deleted once the program's handle on it goes, with the program.
      ::DeleteFileW(new_file_path().c_str());
      write_console_error(stop_message());
      break;
    }
    if (state == kNoNewFile) {
      write_console_error(stop_message());
      break;
    }
    // The table is in place: the run finishes and says so.
    if (state == kNewFilePlaced) return TRUE;
    if (state != kPlacingNewFile && state != kMakingNewFile) break;
    ::Sleep(10);
  }
  // At once: the threads still waiting in a read of a share do not delay it.
  ::TerminateProcess(::GetCurrentProcess(), kStoppedFromTheConsole);
  return TRUE;
}

// Armed before the new file can exist.
void install_handler() {
  if (handler_installed) return;
  ::InterlockedExchange(&new_file_state, kNoNewFile);
  handler_installed = ::SetConsoleCtrlHandler(remove_new_file_and_stop, TRUE) != 0;
}

void remove_handler() {
  ::InterlockedExchange(&new_file_state, kNoNewFile);
  if (handler_installed) ::SetConsoleCtrlHandler(remove_new_file_and_stop, FALSE);
  handler_installed = false;
}

// Until the new file is placed or refused, an interruption waits for it.
void placing() {
  if (::InterlockedCompareExchange(&new_file_state, kPlacingNewFile, kWritingNewFile) != kWritingNewFile) {
    // An interruption is removing the new file and ending the program.
    ::Sleep(INFINITE);
  }
}

bool means_refused(DWORD error) {
  return error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_ACCESS_DENIED ||
         error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_USER_MAPPED_FILE || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_NOT_SAME_DEVICE;
}

// What no other run is likely to have: the process and the moment.
unsigned long long entropy() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
         (static_cast<unsigned long long>(now.dwHighDateTime) << 24) ^ now.dwLowDateTime;
}

// The file a handle is open on, as the volume and the file system know it.
struct Identity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const Identity& other) const {
    return volume == other.volume && high == other.high && low == other.low;
  }
};

enum class Plain { kPlain, kNotPlain, kFailed };

// A regular disk file of one link, no reparse point: what a file made
// here is. Gives its identity.
Plain plainness(HANDLE file, Identity& identity) {
  DWORD type = win32_calls.GetFileType(file);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return Plain::kFailed;
  if (type != FILE_TYPE_DISK) return Plain::kNotPlain;
  BY_HANDLE_FILE_INFORMATION information;
  if (!win32_calls.GetFileInformationByHandle(file, &information)) return Plain::kFailed;
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  bool plain = (information.dwFileAttributes & kNotPlain) == 0 && information.nNumberOfLinks == 1;
  return plain ? Plain::kPlain : Plain::kNotPlain;
}

bool is_plain_file(HANDLE file, Identity& identity) { return plainness(file, identity) == Plain::kPlain; }

enum class Named { kSame, kOther, kFailed };

// Whether `path` still names the plain file `made`, following no reparse
// point: another user with the right to delete it may have put a file of
// theirs in its place.
Named named_now(const std::wstring& path, const Identity& made) {
  HANDLE file = win32_calls.CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Named::kFailed;
  }
  Identity found;
  Plain plain = plainness(file, found);
  bool closed = win32_calls.CloseHandle(file) != 0;
  if (plain == Plain::kFailed || !closed) return Named::kFailed;
  return plain == Plain::kPlain && found == made ? Named::kSame : Named::kOther;
}

bool still_named(const std::wstring& path, const Identity& made) {
  return named_now(path, made) == Named::kSame;
}

Identity made_file_identity;

// What the new file was when this run closed it: its size and the time of
// its last write.
struct Written {
  ULONGLONG size = 0;
  FILETIME last_write{};
};

bool written_of(HANDLE file, Written& written) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!win32_calls.GetFileInformationByHandle(file, &information)) return false;
  written.size = (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  written.last_write = information.ftLastWriteTime;
  return true;
}

// Whether the closed new file at `path` is still as this run wrote it: the
// same file, nobody writing it now, nobody written to it since. Between
// the closing and the replacing, another program with the right to write
// the file could have opened it.
bool still_as_written(const std::wstring& path, const Identity& made, const Written& before) {
  if (!still_named(path, made)) return false;
  // Shared for reading and deleting only: an opening fails while anyone
  // else holds the file for writing.
  HANDLE file = win32_calls.CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  Identity found;
  Written now;
  bool same = is_plain_file(file, found) && found == made && written_of(file, now) &&
              now.size == before.size && ::CompareFileTime(&now.last_write, &before.last_write) == 0;
  return win32_calls.CloseHandle(file) != 0 && same;
}

}  // namespace

void say_when_stopped(std::string_view message) {
  stop_message() = std::string(message);
  install_handler();
}

void writing_in_place() {
  if (handler_installed) ::InterlockedExchange(&new_file_state, kWritingInPlace);
}

bool Replacement::failed_with(int error) {
  failure_ = failure_kind(static_cast<DWORD>(error));
  return false;
}

Replacement::~Replacement() {
  discard();
  remove_handler();
}

// The new file is opened shared for reading and deleting only: nobody else
// writes it while this run does.
Replacement::Created Replacement::create(File& file, const char* prefix, const char* replaced) {
  discard();
  file.close();
  install_handler();
  constexpr int kAttempts = 64;
  HANDLE opened = INVALID_HANDLE_VALUE;
  std::string name;
  std::wstring path;
  for (int attempt = 0; attempt < kAttempts && opened == INVALID_HANDLE_VALUE; ++attempt) {
    name = std::string(prefix) + "-" + new_file_suffix(entropy());
    path = named_path(name.c_str());
    if (path.empty()) return Created::kFailed;
    new_file_path() = path;
    ::InterlockedExchange(&new_file_state, kMakingNewFile);
    opened = win32_calls.CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD error = ::GetLastError();
    ::InterlockedExchange(&new_file_state, opened != INVALID_HANDLE_VALUE ? kWritingNewFile : kNoNewFile);
    if (opened == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      failed_with(static_cast<int>(error));
      return means_not_there(error) ? Created::kNotAllowed : Created::kFailed;
    }
  }
  if (opened == INVALID_HANDLE_VALUE) return Created::kNotAllowed;
  file.handle_ = stored(opened);
  name_ = name;
  replaced_ = replaced;
  created_ = true;
  // Made here, so a plain file of one link: anything else, or a failure
  // to tell, and nothing is written.
  if (!is_plain_file(opened, made_file_identity)) {
    failed_with(static_cast<int>(::GetLastError()));
    discard();
    return Created::kFailed;
  }
  return Created::kCreated;
}

// ReplaceFileW keeps the replaced file's attributes and security; where
// there is no file to replace, or it is gone but the new one could not
// take its name, the new file is moved there. ReplaceFileW wants the new
// file closed; right before it, the name is checked to be still the file
// this run made.
Replacement::Placed Replacement::put_in_place(File& file) {
  if (!created_) return Placed::kFailed;
  placing();
  std::wstring path = named_path(name_.c_str());
  std::wstring replaced = named_path(replaced_);
  // Flushed to the disk first, so that a power cut after the replacement
  // finds the whole new table, not an empty one.
  Written written;
  if (!win32_calls.FlushFileBuffers(handle_of(file.handle_)) ||
      !written_of(handle_of(file.handle_), written)) {
    failed_with(static_cast<int>(::GetLastError()));
    file.close();
    ::InterlockedExchange(&new_file_state, kWritingNewFile);
    discard();
    return Placed::kFailed;
  }
  if (!file.close() || path.empty() || replaced.empty()) {
    failure_ = file.failure() != Failure::kNone ? file.failure() : Failure::kOther;
    ::InterlockedExchange(&new_file_state, kWritingNewFile);
    discard();
    return Placed::kFailed;
  }
  failure_ = Failure::kOther;  // what a check that fails below says
  Named named = named_now(path, made_file_identity);
  if (named == Named::kFailed) {
    ::InterlockedExchange(&new_file_state, kWritingNewFile);
    discard();
    return Placed::kFailed;
  }
  if (named == Named::kOther) {
    // Not this run's file any more: neither placed nor deleted.
    created_ = false;
    ::InterlockedExchange(&new_file_state, kNoNewFile);
    return Placed::kFailed;
  }
  if (!still_as_written(path, made_file_identity, written)) {
    // Written by another program since: never placed.
    ::InterlockedExchange(&new_file_state, kWritingNewFile);
    discard();
    return Placed::kFailed;
  }
  bool placed = win32_calls.ReplaceFileW(replaced.c_str(), path.c_str(), nullptr,
                                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
  if (!placed) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
      placed = win32_calls.MoveFileExW(path.c_str(), replaced.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
      if (!placed) error = ::GetLastError();
    }
    if (!placed && means_refused(error) &&
        open_disk_file(path, GENERIC_READ, OPEN_EXISTING, file.handle_, FILE_SHARE_READ | FILE_SHARE_DELETE,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT) == OpenResult::kOpened) {
      ::InterlockedExchange(&new_file_state, kWritingNewFile);
      return Placed::kRefused;
    }
  }
  if (!placed) {
    failed_with(static_cast<int>(::GetLastError()));
    ::InterlockedExchange(&new_file_state, kWritingNewFile);
    discard();
    return Placed::kFailed;
  }
  failure_ = Failure::kNone;
  created_ = false;
  // A stop from now on lets the run finish: its table is in place.
  ::InterlockedExchange(&new_file_state, kNewFilePlaced);
  return Placed::kPlaced;
}

void Replacement::discard() {
  if (created_) {
    ::InterlockedExchange(&new_file_state, kNoNewFile);
    std::wstring path = named_path(name_.c_str());
    if (!path.empty()) win32_calls.DeleteFileW(path.c_str());
    created_ = false;
  }
  stop_removing_on_interrupt();
}

// A new file being written is no longer for an interruption to remove;
// any other state stays as it is.
void Replacement::stop_removing_on_interrupt() {
  ::InterlockedCompareExchange(&new_file_state, kNoNewFile, kWritingNewFile);
}

bool remove_leftover(const DirectoryEntry& entry) {
  if (listed_directory().empty()) return false;
  std::wstring path = listed_directory() + wide_of(entry.reopen());
  // Shared with nobody: a file that a running run holds open does not open.
  HANDLE file = win32_calls.CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  Identity found;
  bool plain = is_plain_file(file, found);
  win32_calls.CloseHandle(file);
  // No run opens a file it did not make: one that nobody holds now is no
  // running run's, and never will be.
  return plain && still_named(path, found) && win32_calls.DeleteFileW(path.c_str()) != 0;
}

}  // namespace platform
