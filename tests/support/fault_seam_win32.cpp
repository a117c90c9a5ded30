// The fault seam on Windows: every entry of the system-call table replaced.
#include <windows.h>

#include <cwchar>
#include <new>

#include "platform/win32_calls.h"
#include "support/fault_seam.h"
#include "support/fault_seam_state.h"

namespace testing_support {

namespace {

using seam::Verdict;

// Standard output as the seam gives it to the program: not a console, and
// every byte written to it is taken.
HANDLE const kConsole = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x7E57));
// Handle values the seam hands out as standard output and standard error (see taken_console).
// faulty_WriteFile recognises them by value and keeps their bytes instead of calling the system.
HANDLE const kErrorConsole = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x7E59));

// The real system-call table, which each replacement calls once its verdict is not outright.
// Calling through platform::win32_calls instead would come back into these replacements while
// FaultSeam has them installed.
const platform::Win32Calls& system() { return platform::win32_system_calls(); }

// One row of kFaults: the platform error a fault is reported as, the name fault_name() gives it,
// whether means_absent() holds for it, and whether platform_faults() includes it. The last two
// rows set swept to false, so they are left out of platform_faults().
struct FaultCode {
  Fault fault;
  DWORD error;
  const char* name;
  bool absent;        // an opening that fails so passes the entry over
  bool swept = true;  // one of platform_faults()
};

// Every error class this platform's calls give, and how the program is to
// take it at an opening: spelled out here, apart from the program's code.
constexpr FaultCode kFaults[] = {
    {Fault::kIoError, ERROR_NETNAME_DELETED, "ERROR_NETNAME_DELETED", false},
    {Fault::kNoSpace, ERROR_DISK_FULL, "ERROR_DISK_FULL", false},
    {Fault::kNoMemory, ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", false},
    {Fault::kNotThere, ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", true},
    {Fault::kDenied, ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", true},
    {Fault::kLinkLoop, ERROR_CANT_RESOLVE_FILENAME, "ERROR_CANT_RESOLVE_FILENAME", true},
    {Fault::kLocked, ERROR_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION", true},
    {Fault::kShared, ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", true},
    {Fault::kOneByte, ERROR_SUCCESS, "one byte", false},
    {Fault::kNotSupported, ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED", false, false},
    {Fault::kCrossDevice, ERROR_NOT_SAME_DEVICE, "ERROR_NOT_SAME_DEVICE", false, false},
};

// Linear search of kFaults, giving nullptr for a fault with no row. kCrash, kStopped and
// kStoppedAfter have no row, so fault_name() names them itself.
const FaultCode* code_of(Fault fault) {
  for (const FaultCode& code : kFaults) {
    if (code.fault == fault) return &code;
  }
  return nullptr;
}

// A fault with no row is reported as ERROR_GEN_FAILURE. kOneByte maps to ERROR_SUCCESS, but fail()
// never receives it, since outright() is false for it.
DWORD error_of(Fault fault) {
  const FaultCode* code = code_of(fault);
  return code != nullptr ? code->error : ERROR_GEN_FAILURE;
}

// Keeps only what follows the last backslash, so C:\dir\data.bin counts as "data.bin"; forward
// slashes are not split on. Each wide character is narrowed to a char by plain conversion before
// seam_file_name() is applied.
std::string base_name(const wchar_t* path) {
  const wchar_t* slash = std::wcsrchr(path, L'\\');
  std::wstring wide = slash != nullptr ? slash + 1 : path;
  return seam_file_name(std::string(wide.begin(), wide.end()));  // the test files have ASCII names
}

// The handle's bit pattern is the integer key that seam::count, opened and closed share.
std::intptr_t handle_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// `kind` is what arm_for_file() calls the call.
Verdict count_named(const char* call, const char* kind, const wchar_t* path) {
  // A call that names a file is matched by its base name, passed as `file`, with handle 0.
  std::string name = base_name(path);
  return seam::count(call, kind, &name, 0);
}

// A call on a handle passes no name. GetCurrentDirectoryW, CreateThread and FindFirstFileW pass
// nullptr here, which becomes handle 0, meaning none.
Verdict count_on(const char* call, const char* kind, HANDLE handle) {
  return seam::count(call, kind, nullptr, handle_of(handle));
}

// Sets the fault's platform error as the thread's last error and returns the call's own failure
// value, so the program sees a failure shaped as the real call reports one.
template <typename Result>
Result fail(Fault fault, Result failure) {
  ::SetLastError(error_of(fault));
  return failure;
}

DWORD WINAPI faulty_GetCurrentDirectoryW(DWORD size, LPWSTR directory) {
  // Counted with an empty kind. An outright failure returns 0, the value this call uses to report
  // an error.
  Verdict verdict = count_on("GetCurrentDirectoryW", "", nullptr);
  if (verdict.outright()) return fail(verdict.fault, DWORD{0});
  return system().GetCurrentDirectoryW(size, directory);
}

DWORD WINAPI faulty_GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR full, LPWSTR* file_part) {
  Verdict verdict = count_named("GetFullPathNameW", "", name);
  if (verdict.outright()) return fail(verdict.fault, DWORD{0});
  return system().GetFullPathNameW(name, size, full, file_part);
}

DWORD WINAPI faulty_GetFileAttributesW(LPCWSTR path) {
  Verdict verdict = count_named("GetFileAttributesW", "stat", path);
  if (verdict.outright()) return fail(verdict.fault, INVALID_FILE_ATTRIBUTES);
  return system().GetFileAttributesW(path);
}

HANDLE WINAPI faulty_CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE template_file) {
  Verdict verdict = count_named("CreateFileW", "open", path);
  if (verdict.outright()) return fail(verdict.fault, INVALID_HANDLE_VALUE);
  HANDLE file = system().CreateFileW(path, access, share, security, disposition, flags, template_file);
  // Only a handle the system actually returned is recorded, under the path's base name. Later
  // handle-only calls on it can then be tied to that file.
  if (file != INVALID_HANDLE_VALUE) seam::opened(handle_of(file), base_name(path));
  return file;
}

DWORD WINAPI faulty_GetFileType(HANDLE file) {
  Verdict verdict = count_on("GetFileType", "fstat", file);
  if (verdict.outright()) return fail(verdict.fault, DWORD{FILE_TYPE_UNKNOWN});
  return system().GetFileType(file);
}

BOOL WINAPI faulty_ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
  Verdict verdict = count_on("ReadFile", "read", file);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  // A fault that fails without being outright (kOneByte, kStoppedAfter) shrinks the request to one
  // byte. A 4096-byte read then returns at most 1 byte, and the caller must loop; a request of 0
  // or 1 byte passes unchanged.
  return system().ReadFile(file, buffer, verdict.fails && size > 1 ? 1 : size, got, overlapped);
}

BOOL WINAPI faulty_WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  // Console bytes are taken before any counting, so writes to standard error or output never use
  // up a counted call and never fail. The full size is reported as written.
  if (file == kErrorConsole) {
    seam::take_error_console(static_cast<const char*>(data), size);
    if (written != nullptr) *written = size;
    return TRUE;
  }
  if (file == kConsole) {
    seam::take_console(static_cast<const char*>(data), size);
    *written = size;
    return TRUE;
  }
  Verdict verdict = count_on("WriteFile", "write", file);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  // The same one-byte shortening as ReadFile: a 100-byte write under a non-outright fault writes
  // one byte, and the system reports that count through `written`.
  return system().WriteFile(file, data, verdict.fails && size > 1 ? 1 : size, written, overlapped);
}

BOOL WINAPI faulty_SetFilePointerEx(HANDLE file, LARGE_INTEGER offset, PLARGE_INTEGER placed, DWORD from) {
  Verdict verdict = count_on("SetFilePointerEx", "lseek", file);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return system().SetFilePointerEx(file, offset, placed, from);
}

BOOL WINAPI faulty_GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  Verdict verdict = count_on("GetFileInformationByHandle", "fstat", file);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return system().GetFileInformationByHandle(file, information);
}

BOOL WINAPI faulty_ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                                LPVOID exclude, LPVOID reserved) {
  // Counted against the replacement, the file moved into place, not the file it replaces.
  Verdict verdict = count_named("ReplaceFileW", "rename", replacement);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return system().ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL WINAPI faulty_MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  // Counted against the source name, not the destination.
  Verdict verdict = count_named("MoveFileExW", "rename", from);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return system().MoveFileExW(from, to, flags);
}

BOOL WINAPI faulty_DeleteFileW(LPCWSTR path) {
  Verdict verdict = count_named("DeleteFileW", "unlink", path);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return system().DeleteFileW(path);
}

// A thread's start fails, or, out of memory, throws as the allocation of
// its start record would.
HANDLE WINAPI faulty_CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE run,
                                  LPVOID argument, DWORD flags, LPDWORD id) {
  Verdict verdict = count_on("CreateThread", "thread", nullptr);
  if (verdict.outright()) {
    if (verdict.fault == Fault::kNoMemory) throw std::bad_alloc();
    // Any other outright fault, and kNoMemory only when it does not throw, returns a null handle
    // with the error set.
    return fail(verdict.fault, static_cast<HANDLE>(nullptr));
  }
  return system().CreateThread(security, stack, run, argument, flags, id);
}

BOOL WINAPI faulty_FlushFileBuffers(HANDLE file) {
  Verdict verdict = count_on("FlushFileBuffers", "fsync", file);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return system().FlushFileBuffers(file);
}

BOOL WINAPI faulty_CloseHandle(HANDLE handle) {
  Verdict verdict = count_on("CloseHandle", "close", handle);
  // Forgotten first: another thread may be given the same handle at once.
  seam::closed(handle_of(handle));
  // The real close runs even when the verdict is outright, so an injected close failure never
  // keeps the handle open; only the reported result is replaced.
  BOOL result = system().CloseHandle(handle);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return result;
}

HANDLE WINAPI faulty_FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW entry) {
  // Counted with neither a name nor a handle. A listing that opens is recorded with an empty name,
  // which opened() takes to mean a listing.
  Verdict verdict = count_on("FindFirstFileW", "opendir", nullptr);
  if (verdict.outright()) return fail(verdict.fault, INVALID_HANDLE_VALUE);
  HANDLE find = system().FindFirstFileW(pattern, entry);
  if (find != INVALID_HANDLE_VALUE) seam::opened(handle_of(find), std::string());
  return find;
}

BOOL WINAPI faulty_FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW entry) {
  Verdict verdict = count_on("FindNextFileW", "readdir", find);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return system().FindNextFileW(find, entry);
}

BOOL WINAPI faulty_FindClose(HANDLE find) {
  Verdict verdict = count_on("FindClose", "closedir", find);
  seam::closed(handle_of(find));
  // As with CloseHandle, the handle is forgotten before the real close, which runs whatever the
  // verdict.
  BOOL result = system().FindClose(find);
  if (verdict.outright()) return fail(verdict.fault, FALSE);
  return result;
}

// Any standard handle other than STD_ERROR_HANDLE, including standard input, is the taken output
// console.
HANDLE WINAPI taken_console(DWORD which) { return which == STD_ERROR_HANDLE ? kErrorConsole : kConsole; }

// Every handle fails this check with ERROR_INVALID_HANDLE, so no handle passes as a console.
BOOL WINAPI not_a_console(HANDLE, LPDWORD) {
  ::SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// Console-specific writes always fail the same way, with nothing taken.
BOOL WINAPI no_console_writes(HANDLE, const VOID*, DWORD, LPDWORD, LPVOID) {
  ::SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

UINT WINAPI maybe_remote(LPCWSTR root) {
  // While remote() holds, every drive is reported as remote; otherwise the real drive type is
  // returned.
  return seam::remote() ? static_cast<UINT>(DRIVE_REMOTE) : system().GetDriveTypeW(root);
}

}  // namespace

namespace seam {

// A console's Ctrl+C cannot be sent to this process alone: the POSIX
// seam makes stops.
void stop() {}

// TerminateProcess ends the process without running handlers or destructors. ExitProcess follows
// so that the function still does not return if TerminateProcess does.
void die() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::ExitProcess(137);
}

}  // namespace seam

std::string fault_name(Fault fault) {
  // The three faults without a kFaults row are named here; any other fault with no row is named
  // "?".
  if (fault == Fault::kCrash) return "crash";
  if (fault == Fault::kStopped) return "stopped";
  if (fault == Fault::kStoppedAfter) return "stopped after";
  const FaultCode* code = code_of(fault);
  return code != nullptr ? code->name : "?";
}

std::vector<Fault> platform_faults() {
  // kFaults in table order, without the rows whose swept is false (kNotSupported, kCrossDevice).
  std::vector<Fault> faults;
  for (const FaultCode& code : kFaults) {
    if (code.swept) faults.push_back(code.fault);
  }
  return faults;
}

bool means_absent(Fault fault) {
  // Faults with no row, kCrash among them, give false.
  const FaultCode* code = code_of(fault);
  return code != nullptr && code->absent;
}

FaultSeam::FaultSeam() {
  // The table is filled by position, so each replacement must stand where the table declares its
  // call. FlushFileBuffers comes right after SetFilePointerEx, and CreateThread comes last.
  platform::win32_calls = {faulty_GetCurrentDirectoryW,
                           faulty_GetFullPathNameW,
                           faulty_GetFileAttributesW,
                           faulty_CreateFileW,
                           faulty_GetFileType,
                           faulty_ReadFile,
                           faulty_WriteFile,
                           faulty_SetFilePointerEx,
                           faulty_FlushFileBuffers,
                           faulty_CloseHandle,
                           faulty_GetFileInformationByHandle,
                           faulty_ReplaceFileW,
                           faulty_MoveFileExW,
                           faulty_DeleteFileW,
                           faulty_FindFirstFileW,
                           faulty_FindNextFileW,
                           faulty_FindClose,
                           taken_console,
                           not_a_console,
                           no_console_writes,
                           maybe_remote,
                           faulty_CreateThread};
  arm(0, Fault::kIoError);
}

FaultSeam::~FaultSeam() {
  // Puts back the real calls and clears pretend_remote, so the next test starts with neither the
  // replacements nor a remote drive.
  platform::win32_calls = platform::win32_system_calls();
  pretend_remote(false);
}

}  // namespace testing_support
