/*
 * Runs a benchmark command as a child process and measures it. start_in forks; the child moves to
 * the directory, adds the environment, sends its standard output to /dev/null and execs the
 * command. run_in waits on it with wait4 for wall-clock time, processor time and peak memory.
 * instructions_in runs it under valgrind's callgrind, sends standard error to a temporary file and
 * reads the instruction count from that file.
 */
#include "bench/timing.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

// Forks and execs the command in the directory; returns the child.
pid_t start_in(const std::string& directory, const std::vector<std::string>& command,
               const std::vector<std::string>& environment, const char* error_file) {
  std::fflush(stdout);  // or the child would print our buffer again
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(126);
    // putenv keeps the pointer rather than a copy, and the child's copies of these strings last
    // until execvp replaces its image.
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    // Exit code 126 marks a failure to set up the child, 127 a failure to exec.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    if (error_file != nullptr && std::freopen(error_file, "w", stderr) == nullptr) _exit(126);
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    // execvp wants non-const char*, so argv points into a mutable copy of the words.
    std::vector<std::string> copies = command;
    for (std::string& word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

Timing run_in(const std::string& directory, const std::vector<std::string>& command,
              const std::vector<std::string>& environment) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = start_in(directory, command, environment, nullptr);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  Timing timing;
  // Measured after wait4 returns, so it includes the cost of the fork and the exec.
  timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timing.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  timing.peak_kib = usage.ru_maxrss;
  // A child ended by a signal reports 128 instead of an exit code.
  timing.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return timing;
}

unsigned long long instructions_in(const std::string& directory, const std::vector<std::string>& command) {
  char report[] = "/tmp/kalvero-bench-callgrind-XXXXXX";
  int fd = ::mkstemp(report);
  if (fd < 0) return 0;
  ::close(fd);
  std::vector<std::string> counted = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
  counted.insert(counted.end(), command.begin(), command.end());
  int status = 0;
  ::waitpid(start_in(directory, counted, {}, report), &status, 0);
  // valgrind's summary: "==pid== Collected : N"
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::unlink(report);
  std::size_t at = text.find("Collected : ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return 0;
  // Skips the 12 characters of "Collected : " to reach the count, e.g. "Collected : 123456" gives
  // 123456.
  return std::strtoull(text.c_str() + at + 12, nullptr, 10);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // For an even count this is the upper of the two middle values: {4,1,3,2} sorts to {1,2,3,4} and
  // gives values[2] = 3.
  return values[values.size() / 2];
}

void settle() { ::sync(); }

}  // namespace bench
