// Win32 implementation of the platform layer.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "encoding/code_pages.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "platform/win32_calls.h"

namespace platform {

const Win32Calls kSystemCalls = {
    ::GetCurrentDirectoryW,
    ::GetFullPathNameW,
    ::GetFileAttributesW,
    ::CreateFileW,
    ::GetFileType,
    ::ReadFile,
    ::WriteFile,
    ::SetFilePointerEx,
    ::FlushFileBuffers,
    ::CloseHandle,
    ::GetFileInformationByHandle,
    ::ReplaceFileW,
    ::MoveFileExW,
    ::DeleteFileW,
    ::FindFirstFileW,
    ::FindNextFileW,
    ::FindClose,
    ::GetStdHandle,
    ::GetConsoleMode,
    ::WriteConsoleW,
    ::GetDriveTypeW,
    ::CreateThread,
};

Win32Calls win32_calls = kSystemCalls;

const Win32Calls& win32_system_calls() { return kSystemCalls; }

namespace {

// Every opening shares reading and writing, so that the scan can read the
// table file while it is open for writing, and a shop's viewer can keep it
// open across runs.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr UINT kCodePage866 = 866;
// ReadFile and WriteFile take a DWORD; a piece this size fits any of them.
constexpr std::size_t kLargestTransfer = 0x40000000;

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t stored(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// The errors that say an entry is not there, or not for us: absent, not a
// file, denied to this user, locked or being deleted by another program.
// Every other error (a share that dropped, a bad sector, no handles left)
// is a fault.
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
  return means_not_there(error) ? OpenResult::kNotThere : OpenResult::kFailed;
}

bool write_all(HANDLE file, const char* bytes, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    DWORD chunk = size > kLargestTransfer ? static_cast<DWORD>(kLargestTransfer) : static_cast<DWORD>(size);
    // Nothing written and no error: asking again would never end.
    if (!win32_calls.WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool write_to_console(HANDLE console, const std::string& text) {
  int size = ::MultiByteToWideChar(kCodePage866, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return text.empty();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(kCodePage866, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  DWORD written = 0;
  return win32_calls.WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                                   nullptr) &&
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

// The literal path of the directory listed last, with a backslash at its
// end: its entries are opened as this and their wide names. Set before
// any entry is opened, and only read while they are.
std::wstring& listed_directory() {
  static std::wstring directory;
  return directory;
}

bool find_listed_directory() {
  DWORD size = win32_calls.GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return false;
  std::wstring directory(size, L'\0');
  DWORD length = win32_calls.GetCurrentDirectoryW(size, &directory[0]);
  if (length == 0 || length >= size) return false;
  directory.resize(length);
  if (directory.back() != L'\\') directory += L'\\';
  listed_directory() = literal_path(directory);
  return true;
}

// The root of a literal directory path, "\\?\C:\" or
// "\\?\UNC\server\share\": its length there, and its ordinary spelling,
// "C:\" or "\\server\share\", as GetDriveTypeW takes it. The path ends
// in a backslash.
struct Root {
  std::size_t length;
  std::wstring spelling;
};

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

// Only a root has no "." and "..", and so may list no entry at all.
bool is_root(const std::wstring& directory) { return root_of(directory).length == directory.size(); }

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
// Empty when that fails.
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

// The spelling of a name in the ANSI code page, where it holds the name
// exactly: no best-fit lookalike ("ABC" for full-width letters), no
// default character ("?" for what the code page lacks), and it converts
// back to the very name. The selection files that shops keep in the ANSI
// code page name their files this way.
bool exact_ansi_spelling(const wchar_t* name, std::string& ansi) {
  int wide_size = static_cast<int>(std::wcslen(name));
  BOOL used_default = FALSE;
  int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, wide_size, nullptr, 0, nullptr,
                                   &used_default);
  if (size <= 0 || used_default) return false;
  ansi.assign(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, wide_size, &ansi[0], size, nullptr,
                        &used_default);
  if (used_default) return false;
  int back_size = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
  if (back_size != wide_size) return false;
  std::wstring back(static_cast<std::size_t>(back_size), L'\0');
  ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, &back[0], back_size);
  return back == name;
}

// The exact spellings of a listed name: its UTF-8, and its ANSI spelling
// where that is exact and differs. None where a surrogate lacks its pair.
void exact_spellings(const wchar_t* name, std::string& utf8, std::string& ansi) {
  ansi.clear();
  if (!encoding::utf8_from_utf16(name, std::wcslen(name), utf8)) {
    utf8.clear();
    return;
  }
  if (!exact_ansi_spelling(name, ansi) || ansi == utf8) ansi.clear();
}

std::string_view as_bytes(const wchar_t* name) {
  return std::string_view(reinterpret_cast<const char*>(name), std::wcslen(name) * sizeof(wchar_t));
}

std::wstring wide_of(std::string_view bytes) {
  std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(&wide[0], bytes.data(), wide.size() * sizeof(wchar_t));
  return wide;
}

// Opens the literal path if it is a disk file; what opens but is not one
// (a pipe, a device) is closed again and not there. Gives the handle.
OpenResult open_disk_file(const std::wstring& path, DWORD access, DWORD disposition, std::intptr_t& handle,
                          DWORD share = kShareAll) {
  handle = -1;
  HANDLE file = win32_calls.CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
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

// A named file: a directory of that name is refused by its attributes
// before any opening.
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

struct FindCloser {
  void operator()(void* find) const { win32_calls.FindClose(find); }
};

}  // namespace

ListingResult list_current_directory(Listing& entries) {
  if (!find_listed_directory()) return ListingResult::kFailed;
  WIN32_FIND_DATAW entry;
  HANDLE first = win32_calls.FindFirstFileW(L"*.*", &entry);
  if (first == INVALID_HANDLE_VALUE) {
    // Only a root has no "." and "..", and so may have no entry.
    DWORD error = ::GetLastError();
    bool empty = error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    return empty && is_root(listed_directory()) ? ListingResult::kListed : ListingResult::kFailed;
  }
  // Closed however the listing ends, running out of memory included.
  std::unique_ptr<void, FindCloser> find(first);
  std::string utf8;
  std::string ansi;
  for (;;) {
    EntryKind kind =
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kNotAFile : EntryKind::kFile;
    exact_spellings(entry.cFileName, utf8, ansi);
    entries.add(utf8, ansi, as_bytes(entry.cFileName), kind);
    if (!win32_calls.FindNextFileW(find.get(), &entry)) {
      if (::GetLastError() != ERROR_NO_MORE_FILES) return ListingResult::kFailed;
      break;
    }
  }
  return win32_calls.FindClose(find.release()) ? ListingResult::kListed : ListingResult::kFailed;
}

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

bool File::create_for_writing(const char* name) {
  close();
  return open_named_file(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, handle_) == OpenResult::kOpened;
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
    if (!win32_calls.ReadFile(handle_of(handle_), bytes + total, chunk, &got, nullptr)) return -1;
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
  return write_all(handle_of(handle_), static_cast<const char*>(data), size);
}

bool File::close() {
  if (handle_ == -1) return true;
  HANDLE file = handle_of(handle_);
  handle_ = -1;
  return win32_calls.CloseHandle(file) != 0;
}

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

// What Ctrl+C, Ctrl+Break or the closing of the console find while a new
// file is being written: the new file is removed and the program ends; one
// being put in place is waited for. The handler runs on a thread of its
// own, so the state changes by interlocked exchange.
enum : LONG { kNoNewFile, kWritingNewFile, kPlacingNewFile, kStoppingForGood };
volatile LONG new_file_state = kNoNewFile;
std::wstring& new_file_path() {
  static std::wstring path;
  return path;
}
bool handler_installed = false;
// How Windows ends a program stopped from its console.
constexpr UINT kStoppedFromTheConsole = 0xC000013A;

BOOL WINAPI remove_new_file_and_stop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  for (;;) {
    LONG state = ::InterlockedCompareExchange(&new_file_state, kStoppingForGood, kWritingNewFile);
    if (state == kWritingNewFile) {
      // Deleted once the program's handle on it goes, with the program.
      ::DeleteFileW(new_file_path().c_str());
      break;
    }
    if (state != kPlacingNewFile) break;
    ::Sleep(10);
  }
  // At once: the threads still waiting in a read of a share do not delay it.
  ::TerminateProcess(::GetCurrentProcess(), kStoppedFromTheConsole);
  return TRUE;
}

void remove_on_interrupt(const std::wstring& path) {
  new_file_path() = path;
  ::InterlockedExchange(&new_file_state, kWritingNewFile);
  if (!handler_installed) handler_installed = ::SetConsoleCtrlHandler(remove_new_file_and_stop, TRUE) != 0;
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
         error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

}  // namespace

Replacement::~Replacement() { discard(); }

// The new file is opened shared for reading and deleting only: another
// run's opening for writing fails with a sharing violation until this run
// has closed it. A file left by a killed run is taken over and emptied.
Replacement::Created Replacement::create(File& file, const char* name, const char* replaced) {
  discard();
  file.close();
  std::wstring path = named_path(name);
  if (path.empty()) return Created::kFailed;
  HANDLE opened =
      win32_calls.CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Created::kBusy;
    return means_not_there(error) ? Created::kNotAllowed : Created::kFailed;
  }
  bool made = ::GetLastError() != ERROR_ALREADY_EXISTS;
  DWORD type = win32_calls.GetFileType(opened);
  if (type != FILE_TYPE_DISK) {
    // A device of that name is never written; a file made here is removed.
    bool failed = type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR;
    win32_calls.CloseHandle(opened);
    if (made && failed) win32_calls.DeleteFileW(path.c_str());
    return failed ? Created::kFailed : Created::kNotAllowed;
  }
  file.handle_ = stored(opened);
  name_ = name;
  replaced_ = replaced;
  created_ = true;
  remove_on_interrupt(path);
  return Created::kCreated;
}

// ReplaceFileW keeps the replaced file's attributes and security; where
// there is no file to replace, or it is gone but the new one could not
// take its name, the new file is moved there. ReplaceFileW wants the new
// file closed, so between the closing and the replacing a second run could
// take it over as if a killed run had left it, emptied, and be writing its
// own table into it. ReplaceFileW then meets the other run's writing and is
// refused; the new file is opened again for copying only where nobody is
// writing it, and after that nobody can, so this run never copies another
// run's unfinished table.
Replacement::Placed Replacement::put_in_place(File& file) {
  if (!created_) return Placed::kFailed;
  placing();
  // Flushed to the disk first, so that a power cut after the replacement
  // finds the whole new table, not an empty one.
  if (!win32_calls.FlushFileBuffers(handle_of(file.handle_)) || !file.close()) {
    ::InterlockedExchange(&new_file_state, kWritingNewFile);
    discard();
    return Placed::kFailed;
  }
  std::wstring path = named_path(name_);
  std::wstring replaced = named_path(replaced_);
  bool placed = !path.empty() && !replaced.empty() &&
                win32_calls.ReplaceFileW(replaced.c_str(), path.c_str(), nullptr,
                                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  if (!placed && !path.empty() && !replaced.empty()) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
      placed = win32_calls.MoveFileExW(path.c_str(), replaced.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
      if (!placed) error = ::GetLastError();
    }
    if (!placed && means_refused(error) &&
        open_disk_file(path, GENERIC_READ, OPEN_EXISTING, file.handle_,
                       FILE_SHARE_READ | FILE_SHARE_DELETE) == OpenResult::kOpened) {
      ::InterlockedExchange(&new_file_state, kWritingNewFile);
      return Placed::kRefused;
    }
  }
  if (!placed) {
    discard();
    return Placed::kFailed;
  }
  created_ = false;
  stop_removing_on_interrupt();
  return Placed::kPlaced;
}

void Replacement::discard() {
  if (created_) {
    ::InterlockedExchange(&new_file_state, kNoNewFile);
    std::wstring path = named_path(name_);
    if (!path.empty()) win32_calls.DeleteFileW(path.c_str());
    created_ = false;
  }
  stop_removing_on_interrupt();
}

void Replacement::stop_removing_on_interrupt() {
  ::InterlockedExchange(&new_file_state, kNoNewFile);
  if (handler_installed) ::SetConsoleCtrlHandler(remove_new_file_and_stop, FALSE);
  handler_installed = false;
}

Semaphore::~Semaphore() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}

bool Semaphore::open(unsigned initial) {
  HANDLE semaphore = ::CreateSemaphoreW(nullptr, static_cast<LONG>(initial), 0x7FFFFFFF, nullptr);
  if (semaphore == nullptr) return false;
  handle_ = semaphore;
  return true;
}

void Semaphore::wait() {
  if (handle_ != nullptr) ::WaitForSingleObject(handle_, INFINITE);
}

void Semaphore::post(unsigned count) {
  if (handle_ != nullptr && count > 0) ::ReleaseSemaphore(handle_, static_cast<LONG>(count), nullptr);
}

namespace {

// A reader's stack: a File, a path, a few locals.
constexpr SIZE_T kThreadStack = 64 * 1024;

struct ThreadStart {
  void (*run)(void*);
  void* argument;
};

DWORD WINAPI run_thread(LPVOID start) {
  std::unique_ptr<ThreadStart> what(static_cast<ThreadStart*>(start));
  what->run(what->argument);
  return 0;
}

}  // namespace

bool Thread::start(void (*run)(void*), void* argument) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{run, argument});
  HANDLE thread = win32_calls.CreateThread(nullptr, kThreadStack, run_thread, start.get(),
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  static_cast<void>(start.release());  // the thread owns it now
  handle_ = stored(thread);
  started_ = true;
  return true;
}

void Thread::join() {
  if (!started_) return;
  started_ = false;
  ::WaitForSingleObject(handle_of(handle_), INFINITE);
  ::CloseHandle(handle_of(handle_));
}

bool current_directory_is_remote() {
  std::wstring root = root_of(listed_directory()).spelling;
  return !root.empty() && win32_calls.GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

bool write_console(std::string_view message) {
  // Each "\n" goes out as CR LF, as a text stream writes it.
  std::string text;
  for (char c : message) {
    if (c == '\n') text += '\r';
    text += c;
  }
  HANDLE out = win32_calls.GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
  DWORD mode = 0;
  // Shown right whatever code page the console has; none is set.
  if (win32_calls.GetConsoleMode(out, &mode)) return write_to_console(out, text);
  // Redirected: the code-page-866 bytes.
  return write_all(out, text.data(), text.size());
}

}  // namespace platform
