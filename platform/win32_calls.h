// Every system call that the Win32 platform layer makes, through one table
// of named entries. The program never changes it; a test replaces single
// entries to fail the calls that a real system fails only now and then (a
// share that drops on the k-th call, a ReadFile that gives one byte), in
// the same process, and puts them back.
#ifndef KALVERO_PLATFORM_WIN32_CALLS_H
#define KALVERO_PLATFORM_WIN32_CALLS_H

#include <windows.h>

namespace platform {

struct Win32Calls {
  DWORD(WINAPI* GetCurrentDirectoryW)(DWORD size, LPWSTR directory);
  DWORD(WINAPI* GetFullPathNameW)(LPCWSTR name, DWORD size, LPWSTR full, LPWSTR* file_part);
  DWORD(WINAPI* GetFileAttributesW)(LPCWSTR path);
  HANDLE(WINAPI* CreateFileW)
  (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
   HANDLE template_file);
  DWORD(WINAPI* GetFileType)(HANDLE file);
  BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped);
  BOOL(WINAPI* WriteFile)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
  BOOL(WINAPI* SetFilePointerEx)(HANDLE file, LARGE_INTEGER offset, PLARGE_INTEGER placed, DWORD from);
  BOOL(WINAPI* FlushFileBuffers)(HANDLE file);
  BOOL(WINAPI* CloseHandle)(HANDLE handle);
  BOOL(WINAPI* GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
  BOOL(WINAPI* ReplaceFileW)
  (LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude, LPVOID reserved);
  BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
  BOOL(WINAPI* DeleteFileW)(LPCWSTR path);
  HANDLE(WINAPI* FindFirstFileW)(LPCWSTR pattern, LPWIN32_FIND_DATAW entry);
  BOOL(WINAPI* FindNextFileW)(HANDLE find, LPWIN32_FIND_DATAW entry);
  BOOL(WINAPI* FindClose)(HANDLE find);
  HANDLE(WINAPI* GetStdHandle)(DWORD which);
  BOOL(WINAPI* GetConsoleMode)(HANDLE console, LPDWORD mode);
  BOOL(WINAPI* WriteConsoleW)(HANDLE console, const VOID* text, DWORD size, LPDWORD written, LPVOID reserved);
  UINT(WINAPI* GetDriveTypeW)(LPCWSTR root);
  HANDLE(WINAPI* CreateThread)
  (LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE run, LPVOID argument, DWORD flags,
   LPDWORD id);
};

// The table in use. Entries are read at every call, from any thread; change
// them only while no run is going on.
extern Win32Calls win32_calls;

// The system's own calls, to put back or to call from a replacement.
const Win32Calls& win32_system_calls();

}  // namespace platform

#endif  // KALVERO_PLATFORM_WIN32_CALLS_H
