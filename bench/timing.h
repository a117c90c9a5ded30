// Running a command in a directory and measuring it, for the benchmarks.
#ifndef KALVERO_BENCH_TIMING_H
#define KALVERO_BENCH_TIMING_H

#include <string>
#include <vector>

namespace bench {

struct Timing {
  double seconds = 0;      // wall-clock time
  double cpu_seconds = 0;  // processor time, the user's and the system's
  long peak_kib = 0;
  int status = -1;
};

// Runs the command in the directory, its standard output thrown away, with
// `environment` ("NAME=VALUE") added to its own.
Timing run_in(const std::string& directory, const std::vector<std::string>& command,
              const std::vector<std::string>& environment = {});

// The instructions the command executes in the directory, counted by
// valgrind's callgrind; 0 if it cannot be counted.
unsigned long long instructions_in(const std::string& directory, const std::vector<std::string>& command);

double median(std::vector<double> values);

// Writes out what writing a workload left in the page cache. Until then
// the fresh files and their directory cost more to open and read than they
// will (on the development machine a run over 25,000 new files and 512 MiB
// of new text took 770 ms at once and 555 ms after a sync), and the
// kernel's flushing of them, 30 s later, falls into the timings.
void settle();

}  // namespace bench

#endif  // KALVERO_BENCH_TIMING_H
