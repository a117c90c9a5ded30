// POSIX: messages to standard output, in the terminal's character set
// where it is a terminal.
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <string>

#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "platform/posix_io.h"
#include "platform/posix_terminal.h"

namespace platform {

namespace {

// A closed pipe on standard output must fail the write with EPIPE, so that
// the table is still written and the run reports the failure.
void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace

std::string terminal_charset() {
  static const std::string charset = [] {
    std::setlocale(LC_CTYPE, "");
    std::string name = nl_langinfo(CODESET);
    // What glibc and the BSDs call the C locale's ASCII.
    if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII" || name.empty()) {
      return std::string("UTF-8");
    }
    return name;
  }();
  return charset;
}

bool convert_from_cp866(std::string_view text, const std::string& charset, std::string& converted) {
  for (const char* same : {"CP866", "IBM866", "866", "CSIBM866"}) {
    if (::strcasecmp(charset.c_str(), same) == 0) return false;
  }
  iconv_t conversion = ::iconv_open(charset.c_str(), "CP866");
  // iconv_open() reports failure as (iconv_t)-1.
  if (conversion == reinterpret_cast<iconv_t>(-1)) return false;  // NOLINT(performance-no-int-to-ptr)
  converted.clear();
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buffer[256];
  while (in_left > 0) {
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    std::size_t result = ::iconv(conversion, &in, &in_left, &out, &out_left);
    converted.append(buffer, static_cast<std::size_t>(out - buffer));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character the terminal's charset cannot show.
      converted += '?';
      ++in;
      --in_left;
    }
  }
  // Stateful charsets may owe a closing shift sequence.
  char* out = buffer;
  std::size_t out_left = sizeof buffer;
  if (::iconv(conversion, nullptr, nullptr, &out, &out_left) != static_cast<std::size_t>(-1)) {
    converted.append(buffer, static_cast<std::size_t>(out - buffer));
  }
  ::iconv_close(conversion);
  return true;
}

namespace {

bool write_to(int fd, std::string_view message) {
  ignore_broken_pipe_signal();
  if (posix_calls.isatty(fd)) {
    std::string converted;
    if (convert_from_cp866(message, terminal_charset(), converted)) {
      return write_all(fd, converted.data(), converted.size());
    }
  }
  // Redirected output keeps the code-page-866 bytes that scripts expect.
  return write_all(fd, message.data(), message.size());
}

}  // namespace

bool write_console(std::string_view message) { return write_to(STDOUT_FILENO, message); }

bool write_console_error(std::string_view message) { return write_to(STDERR_FILENO, message); }

}  // namespace platform
