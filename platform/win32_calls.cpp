// The Win32 calls that the platform layer makes, as the program makes
// them: the system's own.
#include "platform/win32_calls.h"

namespace platform {

namespace {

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

}  // namespace

Win32Calls win32_calls = kSystemCalls;

const Win32Calls& win32_system_calls() { return kSystemCalls; }

}  // namespace platform
