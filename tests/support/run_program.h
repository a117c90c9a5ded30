// Runs the built kalvero binary in a directory and collects what it did.
#ifndef KALVERO_TESTS_SUPPORT_RUN_PROGRAM_H
#define KALVERO_TESTS_SUPPORT_RUN_PROGRAM_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct Outcome {
  int status = -1;  // the exit status; 128 + the signal when killed
  bool timed_out = false;
  std::string out;  // standard output, byte-exact
  std::string err;  // standard error
};

struct Conditions {
  // A file-size limit in bytes for the program (0: none). POSIX only.
  std::uint64_t file_size_limit = 0;
  // Start the program with SIGXFSZ ignored. POSIX only.
  bool ignore_file_size_signal = false;
  // An address-space limit in bytes (0: none). POSIX only.
  std::uint64_t address_space_limit = 0;
  // Preload the fault-injection library, with these settings ("NAME=VALUE",
  // see tests/faults/faults.cpp). POSIX only.
  std::vector<std::string> faults;
  // Standard output a pipe whose reading end is closed before the program
  // starts. POSIX only.
  bool output_closed = false;
  // Once the file `signal_when` exists, the program is sent the signal
  // `signal` (as a shell's Ctrl+C or a kill would). POSIX only.
  std::filesystem::path signal_when;
  int signal = 0;
  // Run as the unprivileged user "nobody" (the test must run as root).
  // POSIX only.
  bool as_nobody = false;
  // Run as this user and group (numbers; none need exist), without
  // supplementary groups; 0: as the test. The test must run as root.
  // POSIX only.
  unsigned run_as_user = 0;
  unsigned run_as_group = 0;
  // Signals the program is started with ignored, as nohup starts it.
  // POSIX only.
  std::vector<int> ignored_signals;
  // The program's whole environment, instead of the test's ("NAME=VALUE").
  // POSIX only.
  std::vector<std::string> environment;
  bool replace_environment = false;
};

// Runs kalvero with `arguments` in `directory`, its standard input empty,
// for at most 30 seconds.
Outcome run_kalvero(const std::filesystem::path& directory, const std::vector<std::string>& arguments = {},
                    const Conditions& conditions = {});

#ifdef _WIN32
// The built binary's path as Windows sees it. Under Wine a Unix path from
// the build is reached through drive Z:.
std::string program_path();
#endif

#ifndef _WIN32
// Runs kalvero with its standard output on a pseudo-terminal, under the
// locale `locale` (LC_ALL), and returns what the terminal received. Output
// post-processing is off, so a "\n" arrives as it was written.
Outcome run_kalvero_on_terminal(const std::filesystem::path& directory,
                                const std::vector<std::string>& arguments, const std::string& locale);
#endif

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_RUN_PROGRAM_H
