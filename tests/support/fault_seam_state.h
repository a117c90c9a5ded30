// The fault seam's state and its counting, shared by the replacement calls
// of every platform and thread. For the platforms' seam files alone.
#ifndef KALVERO_TESTS_SUPPORT_FAULT_SEAM_STATE_H
#define KALVERO_TESTS_SUPPORT_FAULT_SEAM_STATE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fault_seam.h"

namespace testing_support::seam {

struct Verdict {
  bool fails = false;
  Fault fault = Fault::kIoError;
  // Fails the call itself: a one-byte fault only shortens a transfer.
  bool outright() const { return fails && fault != Fault::kOneByte && fault != Fault::kStoppedAfter; }
};

// Counts a call, named as the platform names it and of the kind ("open",
// "read", "close" or another) that arm_for_file() takes, and tells whether
// and how it fails. `file` is the file's name where the call names one;
// otherwise `handle` is the file's handle (0 for none).
Verdict count(const char* call, const char* kind, const std::string* file, std::intptr_t handle);
// A file or a listing was opened (`file` empty for a listing), or closed.
void opened(std::intptr_t handle, const std::string& file);
void closed(std::intptr_t handle);
// Bytes the program wrote to the console.
void take_console(const char* bytes, std::size_t size);
// Bytes the program wrote to standard error.
void take_error_console(const char* bytes, std::size_t size);
bool remote();
// Ends the process at once, as a crash or a power cut would: no handler,
// no flush, no destructor runs.
[[noreturn]] void die();
// Stops the process as Ctrl+C would (POSIX: SIGINT to itself).
void stop();

}  // namespace testing_support::seam

#endif  // KALVERO_TESTS_SUPPORT_FAULT_SEAM_STATE_H
