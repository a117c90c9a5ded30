#include <windows.h>

#include <cstring>
#include <mutex>
#include <set>

#include "platform/win32_calls.h"
#include "support/fault_seam.h"

namespace testing_support {

namespace {

// Standard output as the seam gives it to the program: not a console, and
// every byte written to it is taken.
HANDLE const kConsole = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x7E57));

struct State {
  std::mutex mutex;
  std::size_t calls = 0;
  std::size_t fail_at = 0;
  Fault fault = Fault::kIoError;
  std::string failed_call;
  std::string console;
  long open_handles = 0;
  std::string file;
  std::string file_call;
  Fault file_fault = Fault::kIoError;
  std::set<HANDLE> file_handles;
  bool remote = false;
  std::set<DWORD> threads;
};

State& state() {
  static State the_state;
  return the_state;
}

const platform::Win32Calls& system() { return platform::win32_system_calls(); }

DWORD error_of(Fault fault) {
  switch (fault) {
    case Fault::kIoError:
      return ERROR_NETNAME_DELETED;
    case Fault::kNoSpace:
      return ERROR_DISK_FULL;
    case Fault::kNotThere:
      return ERROR_FILE_NOT_FOUND;
    case Fault::kInterrupted:
    case Fault::kOneByte:
      break;
  }
  return ERROR_SUCCESS;
}

std::string base_name(const wchar_t* path) {
  const wchar_t* slash = std::wcsrchr(path, L'\\');
  std::wstring wide = slash != nullptr ? slash + 1 : path;
  return std::string(wide.begin(), wide.end());  // the test files have ASCII names
}

// The neutral kinds of arm_for_file() and the calls that make them here.
const char* kind_of(const char* call) {
  if (std::strcmp(call, "CreateFileW") == 0) return "open";
  if (std::strcmp(call, "ReadFile") == 0) return "read";
  if (std::strcmp(call, "CloseHandle") == 0) return "close";
  return call;
}

struct Verdict {
  bool fails = false;
  Fault fault = Fault::kIoError;
};

Verdict count(const char* call, const wchar_t* path, HANDLE handle) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.calls;
  s.threads.insert(::GetCurrentThreadId());
  Verdict verdict;
  if (s.fail_at != 0 && s.calls == s.fail_at) {
    verdict = {true, s.fault};
  } else if (!s.file.empty() && s.file_call == kind_of(call) &&
             (path != nullptr ? s.file == base_name(path) : s.file_handles.count(handle) > 0)) {
    verdict = {true, s.file_fault};
    s.file.clear();  // once
  }
  if (verdict.fails && verdict.fault != Fault::kOneByte && s.failed_call.empty()) s.failed_call = call;
  return verdict;
}

bool fails_outright(const Verdict& verdict) { return verdict.fails && verdict.fault != Fault::kOneByte; }

template <typename Result>
Result fail(Fault fault, Result failure) {
  ::SetLastError(error_of(fault));
  return failure;
}

void opened(HANDLE handle, const wchar_t* path) {
  if (handle == INVALID_HANDLE_VALUE) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.open_handles;
  if (path != nullptr && !s.file.empty() && s.file == base_name(path)) s.file_handles.insert(handle);
}

void closed(HANDLE handle) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.open_handles;
  s.file_handles.erase(handle);
}

DWORD WINAPI faulty_GetCurrentDirectoryW(DWORD size, LPWSTR directory) {
  Verdict verdict = count("GetCurrentDirectoryW", nullptr, nullptr);
  if (fails_outright(verdict)) return fail(verdict.fault, DWORD{0});
  return system().GetCurrentDirectoryW(size, directory);
}

DWORD WINAPI faulty_GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR full, LPWSTR* file_part) {
  Verdict verdict = count("GetFullPathNameW", name, nullptr);
  if (fails_outright(verdict)) return fail(verdict.fault, DWORD{0});
  return system().GetFullPathNameW(name, size, full, file_part);
}

DWORD WINAPI faulty_GetFileAttributesW(LPCWSTR path) {
  Verdict verdict = count("GetFileAttributesW", path, nullptr);
  if (fails_outright(verdict)) return fail(verdict.fault, INVALID_FILE_ATTRIBUTES);
  return system().GetFileAttributesW(path);
}

HANDLE WINAPI faulty_CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE template_file) {
  Verdict verdict = count("CreateFileW", path, nullptr);
  if (fails_outright(verdict)) return fail(verdict.fault, INVALID_HANDLE_VALUE);
  HANDLE file = system().CreateFileW(path, access, share, security, disposition, flags, template_file);
  opened(file, path);
  return file;
}

DWORD WINAPI faulty_GetFileType(HANDLE file) {
  Verdict verdict = count("GetFileType", nullptr, file);
  if (fails_outright(verdict)) return fail(verdict.fault, DWORD{FILE_TYPE_UNKNOWN});
  return system().GetFileType(file);
}

BOOL WINAPI faulty_GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  Verdict verdict = count("GetFileSizeEx", nullptr, file);
  if (fails_outright(verdict)) return fail(verdict.fault, FALSE);
  return system().GetFileSizeEx(file, size);
}

BOOL WINAPI faulty_ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
  Verdict verdict = count("ReadFile", nullptr, file);
  if (verdict.fails && verdict.fault == Fault::kOneByte) {
    return system().ReadFile(file, buffer, size < 1 ? size : 1, got, overlapped);
  }
  if (verdict.fails) return fail(verdict.fault, FALSE);
  return system().ReadFile(file, buffer, size, got, overlapped);
}

BOOL WINAPI faulty_WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  if (file == kConsole) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().console.append(static_cast<const char*>(data), size);
    *written = size;
    return TRUE;
  }
  Verdict verdict = count("WriteFile", nullptr, file);
  if (verdict.fails && verdict.fault == Fault::kOneByte) {
    return system().WriteFile(file, data, size < 1 ? size : 1, written, overlapped);
  }
  if (verdict.fails) return fail(verdict.fault, FALSE);
  return system().WriteFile(file, data, size, written, overlapped);
}

BOOL WINAPI faulty_SetFilePointerEx(HANDLE file, LARGE_INTEGER offset, PLARGE_INTEGER placed, DWORD from) {
  Verdict verdict = count("SetFilePointerEx", nullptr, file);
  if (fails_outright(verdict)) return fail(verdict.fault, FALSE);
  return system().SetFilePointerEx(file, offset, placed, from);
}

BOOL WINAPI faulty_CloseHandle(HANDLE handle) {
  Verdict verdict = count("CloseHandle", nullptr, handle);
  BOOL result = system().CloseHandle(handle);
  closed(handle);
  if (fails_outright(verdict)) return fail(verdict.fault, FALSE);
  return result;
}

HANDLE WINAPI faulty_FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW entry) {
  Verdict verdict = count("FindFirstFileW", nullptr, nullptr);
  if (fails_outright(verdict)) return fail(verdict.fault, INVALID_HANDLE_VALUE);
  HANDLE find = system().FindFirstFileW(pattern, entry);
  opened(find, nullptr);
  return find;
}

BOOL WINAPI faulty_FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW entry) {
  Verdict verdict = count("FindNextFileW", nullptr, nullptr);
  if (fails_outright(verdict)) return fail(verdict.fault, FALSE);
  return system().FindNextFileW(find, entry);
}

BOOL WINAPI faulty_FindClose(HANDLE find) {
  Verdict verdict = count("FindClose", nullptr, nullptr);
  BOOL result = system().FindClose(find);
  closed(find);
  if (fails_outright(verdict)) return fail(verdict.fault, FALSE);
  return result;
}

HANDLE WINAPI taken_console(DWORD) { return kConsole; }

BOOL WINAPI not_a_console(HANDLE, LPDWORD) {
  ::SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WINAPI no_console_writes(HANDLE, const VOID*, DWORD, LPDWORD, LPVOID) {
  ::SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

UINT WINAPI maybe_remote(LPCWSTR root) {
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().remote) return DRIVE_REMOTE;
  }
  return system().GetDriveTypeW(root);
}

}  // namespace

std::string fault_name(Fault fault) {
  switch (fault) {
    case Fault::kIoError:
      return "ERROR_NETNAME_DELETED";
    case Fault::kNoSpace:
      return "ERROR_DISK_FULL";
    case Fault::kNotThere:
      return "ERROR_FILE_NOT_FOUND";
    case Fault::kInterrupted:
      return "interrupted";
    case Fault::kOneByte:
      return "one byte";
  }
  return "?";
}

std::vector<Fault> platform_faults() {
  return {Fault::kIoError, Fault::kNoSpace, Fault::kNotThere, Fault::kOneByte};
}

FaultSeam::FaultSeam() {
  platform::win32_calls = {faulty_GetCurrentDirectoryW,
                           faulty_GetFullPathNameW,
                           faulty_GetFileAttributesW,
                           faulty_CreateFileW,
                           faulty_GetFileType,
                           faulty_GetFileSizeEx,
                           faulty_ReadFile,
                           faulty_WriteFile,
                           faulty_SetFilePointerEx,
                           faulty_CloseHandle,
                           faulty_FindFirstFileW,
                           faulty_FindNextFileW,
                           faulty_FindClose,
                           taken_console,
                           not_a_console,
                           no_console_writes,
                           maybe_remote};
  arm(0, Fault::kIoError);
}

FaultSeam::~FaultSeam() {
  platform::win32_calls = platform::win32_system_calls();
  pretend_remote(false);
}

void FaultSeam::pretend_remote(bool remote) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().remote = remote;
}

std::size_t FaultSeam::threads_seen() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().threads.size();
}

void FaultSeam::arm(std::size_t k, Fault fault) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls = 0;
  s.fail_at = k;
  s.fault = fault;
  s.failed_call.clear();
  s.console.clear();
  s.open_handles = 0;
  s.file.clear();
  s.file_handles.clear();
  s.threads.clear();
}

void FaultSeam::arm_for_file(const std::string& file, const std::string& call, Fault fault) {
  arm(0, fault);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.file = file;
  s.file_call = call;
  s.file_fault = fault;
}

std::size_t FaultSeam::calls() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().calls;
}

std::string FaultSeam::failed_call() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().failed_call;
}

std::string FaultSeam::console() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().console;
}

long FaultSeam::open_handles() const {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().open_handles;
}

}  // namespace testing_support
