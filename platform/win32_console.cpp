// Win32: messages to standard output, shown right on a console whatever
// its code page, the code-page-866 bytes where it is redirected.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32_calls.h"
#include "platform/win32_io.h"

namespace platform {

namespace {

constexpr UINT kCodePage866 = 866;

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

}  // namespace

namespace {

bool write_to(DWORD which, std::string_view message) {
  // Each "\n" goes out as CR LF, as a text stream writes it.
  std::string text;
  for (char c : message) {
    if (c == '\n') text += '\r';
    text += c;
  }
  HANDLE out = win32_calls.GetStdHandle(which);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
  DWORD mode = 0;
  // Shown right whatever code page the console has; none is set.
  if (win32_calls.GetConsoleMode(out, &mode)) return write_to_console(out, text);
  // Redirected: the code-page-866 bytes.
  return write_all(out, text.data(), text.size());
}

}  // namespace

bool write_console(std::string_view message) { return write_to(STD_OUTPUT_HANDLE, message); }

bool write_console_error(std::string_view message) { return write_to(STD_ERROR_HANDLE, message); }

}  // namespace platform
