// Times the selection pass on its own texts: Kalvero's whole run against
// cat reading the same Sorvane.cfg, and against a peer doing the same job
// (bench/peer.cpp, Vectorscan) where one is given, by processor time, on
// the usual lines and on near misses at either end of the names, for
// shops of 1,000, 25,000 and 250,000 names, Latin and Russian.
//   selection_runner KALVERO WORKDIR [PEER] [--instructions] [--only TEXT]
// With --instructions it counts instructions instead (valgrind's
// callgrind, on texts of 16 MiB, up to 25,000 names): figures that hold
// on a noisy machine.
// With --only, just the rows whose description holds TEXT.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "bench/workload.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

struct Row {
  std::size_t names;
  bench::Lines lines;
  bool cyrillic;
};

// The rows: the usual lines at every size, near misses at 1,000 and
// 25,000 names (at 250,000 names the texts would only repeat themselves
// less often).
std::vector<Row> rows() {
  std::vector<Row> all;
  for (bool cyrillic : {false, true}) {
    for (std::size_t names : {std::size_t{1000}, std::size_t{25000}, std::size_t{250000}})
      all.push_back({names, bench::Lines::kOtherUnits, cyrillic});
    for (std::size_t names : {std::size_t{1000}, std::size_t{25000}}) {
      all.push_back({names, bench::Lines::kMissAtEnd, cyrillic});
      all.push_back({names, bench::Lines::kMissAtFront, cyrillic});
    }
  }
  return all;
}

// The median processor time of `runs` runs, and the largest peak memory.
double median_cpu(const std::string& path, const std::vector<std::string>& command, int runs,
                  long* peak_kib = nullptr) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    bench::Timing timing = bench::run_in(path, command);
    if (timing.status != 0) {
      std::fprintf(stderr, "%s failed in %s\n", command[0].c_str(), path.c_str());
      std::exit(1);
    }
    times.push_back(timing.cpu_seconds);
    if (peak_kib != nullptr && timing.peak_kib > *peak_kib) *peak_kib = timing.peak_kib;
  }
  return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: selection_runner KALVERO WORKDIR [PEER] [--instructions] [--only TEXT]\n", stderr);
    return 2;
  }
  std::string kalvero = argv[1], workdir = argv[2], peer, only;
  bool instructions = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--instructions") == 0) {
      instructions = true;
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      peer = argv[i];
    }
  }
  std::filesystem::create_directories(workdir);
  const std::uint64_t size = instructions ? 16 * kMiB : 256 * kMiB;
  if (instructions) {
    std::printf("%-58s %12s %12s %7s\n", "text of 16 MiB: instructions a byte", "kalvero", "peer", "ratio");
  } else {
    std::printf("%-58s %9s %9s %7s %7s %7s %8s\n", "text of 256 MiB: processor time, ms", "kalvero", "peer",
                "x cat", "peer", "ratio", "MiB");
  }
  bool ahead_everywhere = !peer.empty();
  long most_kib = 0;
  double worst_near_miss = 0, worst_usual = 0;
  for (const Row& row : rows()) {
    bench::TextCase text_case = bench::selection_case(size, row.names, row.cyrillic, row.lines);
    if (text_case.what.find(only) == std::string::npos) continue;
    // Under callgrind the peer's compilation of 250,000 names alone takes
    // many minutes.
    if (instructions && row.names > 25000) continue;
    std::string path = workdir + "/selection";
    std::filesystem::remove_all(path);
    if (!bench::write_text_case(path, text_case)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    bench::settle();
    // A child's peak counts the pages it shares with the runner between
    // fork and exec: what writing the case took goes back first.
    const std::string what = text_case.what;
    text_case = bench::TextCase();
    ::malloc_trim(0);
    const double text_bytes = static_cast<double>(size);
    if (instructions) {
      double own = static_cast<double>(bench::instructions_in(path, {kalvero})) / text_bytes;
      double other =
          peer.empty() ? 0 : static_cast<double>(bench::instructions_in(path, {peer})) / text_bytes;
      std::printf("%-58s %12.2f %12.2f %7.2f\n", what.c_str(), own, other, other > 0 ? own / other : 0.0);
      ahead_everywhere = ahead_everywhere && own <= other;
    } else {
      bench::run_in(path, {"cat", "Sorvane.cfg"});  // warm
      double cat = median_cpu(path, {"cat", "Sorvane.cfg"}, 3);
      long peak_kib = 0;
      double own = median_cpu(path, {kalvero}, 3, &peak_kib);
      double other = peer.empty() ? 0 : median_cpu(path, {peer}, 3);
      std::printf("%-58s %9.0f %9.0f %7.1f %7.1f %7.2f %8.1f\n", what.c_str(), own * 1000, other * 1000,
                  own / cat, other / cat, other > 0 ? own / other : 0.0,
                  static_cast<double>(peak_kib) / 1024.0);
      ahead_everywhere = ahead_everywhere && own <= other;
      most_kib = std::max(most_kib, peak_kib);
      worst_near_miss =
          row.lines == bench::Lines::kOtherUnits ? worst_near_miss : std::max(worst_near_miss, own / cat);
      if (row.lines == bench::Lines::kOtherUnits && row.names == 25000)
        worst_usual = std::max(worst_usual, own / cat);
    }
    std::filesystem::remove_all(path);
  }
  if (!peer.empty())
    std::printf("\nKalvero ahead of the peer on every row: %s\n", ahead_everywhere ? "met" : "NOT MET");
  if (!instructions) {
    std::printf("near misses at most 15 x cat: %s (worst %.1f)\n", worst_near_miss <= 15 ? "met" : "NOT MET",
                worst_near_miss);
    std::printf("usual lines at 25,000 names at most 8 x cat: %s (worst %.1f)\n",
                worst_usual <= 8 ? "met" : "NOT MET", worst_usual);
    std::printf("peak memory at most 32 MiB: %s (most %.1f MiB)\n",
                most_kib <= 32L * 1024 ? "met" : "NOT MET", static_cast<double>(most_kib) / 1024.0);
  }
  return 0;
}
