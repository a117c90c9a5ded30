// Win32: the current directory's entries, as FindFirstFileW and
// FindNextFileW give them, with the exact spellings of their names.
#include <windows.h>

#include <cwchar>
#include <memory>
#include <string>

#include "encoding/code_pages.h"
#include "platform/platform.h"
#include "platform/win32_calls.h"
#include "platform/win32_io.h"

namespace platform {

namespace {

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

// Only a root has no "." and "..", and so may list no entry at all.
bool is_root(const std::wstring& directory) { return root_of(directory).length == directory.size(); }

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

bool names_ignore_case() { return true; }

}  // namespace platform
