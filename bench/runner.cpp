// Times Kalvero against the floor on the same warm directories and reports
// the ratio, the growth with the directory's size and the peak memory.
// Times are processor time, the user's and the system's, as the bounds
// are: Kalvero waits for the disk to hold the new table before it takes
// the last one's place, which the floor does not, and that wait is not
// work. The ratio by the clock on the wall is shown beside.
//   runner KALVERO FLOOR WORKDIR LATENCY_LIBRARY
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "bench/workload.h"

namespace {

using bench::median;
using bench::run_in;
using bench::settle;
using bench::Timing;

std::string read_table(const std::string& directory) {
  std::ifstream in(directory + "/Kalvero.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Result {
  std::size_t entries = 0;
  double kalvero = 0;  // median processor seconds
  double floor = 0;
  double ratio = 0;       // median of the per-pair ratios of processor time
  double wall_ratio = 0;  // the same by the clock on the wall
  long kalvero_kib = 0;
  long floor_kib = 0;
  std::vector<double> kalvero_times, floor_times, ratios, wall_ratios;

  void add(const Timing& k, const Timing& f) {
    kalvero_times.push_back(k.cpu_seconds);
    floor_times.push_back(f.cpu_seconds);
    ratios.push_back(k.cpu_seconds / f.cpu_seconds);
    wall_ratios.push_back(k.seconds / f.seconds);
    kalvero_kib = std::max(kalvero_kib, k.peak_kib);
    floor_kib = std::max(floor_kib, f.peak_kib);
    kalvero = median(kalvero_times);
    floor = median(floor_times);
    ratio = median(ratios);
    wall_ratio = median(wall_ratios);
  }
};

// A workload directory, warmed, with the table size the floor is to write.
struct Directory {
  std::string path;
  std::string table_bytes;
  std::size_t entries;
};

Directory prepare(const std::string& kalvero, const std::string& floor, const std::string& workdir,
                  std::size_t entries, std::uint64_t other_file_size, std::uint64_t selection_size = 0,
                  bool cyrillic_names = false) {
  bench::Workload workload;
  workload.settings_files = entries * 4 / 5;
  workload.other_file_size = other_file_size;
  workload.selection_size = selection_size;
  workload.cyrillic_names = cyrillic_names;
  Directory directory{workdir + "/entries-" + std::to_string(entries) + (other_file_size ? "-large" : "") +
                          (selection_size ? "-selection-" + std::to_string(selection_size >> 20) : "") +
                          (cyrillic_names ? "-cyrillic" : ""),
                      "", entries};
  std::filesystem::remove_all(directory.path);
  if (!bench::write_workload(directory.path, workload)) {
    std::fprintf(stderr, "cannot write %s\n", directory.path.c_str());
    std::exit(1);
  }
  settle();
  // Warm the caches, and learn how many table bytes the floor is to write.
  if (run_in(directory.path, {kalvero}).status != 0) {
    std::fprintf(stderr, "kalvero failed in %s\n", directory.path.c_str());
    std::exit(1);
  }
  directory.table_bytes = std::to_string(std::filesystem::file_size(directory.path + "/Kalvero.txt"));
  run_in(directory.path, {floor, directory.table_bytes});
  // A child's peak memory counts what it shared with this process between
  // fork and exec: give back what writing the workload took.
  ::malloc_trim(0);
  return directory;
}

// Kalvero and then the floor, once each, on the same directory; the
// timings go to every result given.
void run_pair(const std::string& kalvero, const std::string& floor, const Directory& directory,
              std::initializer_list<Result*> results) {
  Timing k = run_in(directory.path, {kalvero});
  Timing f = run_in(directory.path, {floor, directory.table_bytes});
  for (Result* result : results) {
    result->entries = directory.entries;
    result->add(k, f);
  }
}

Result measure(const std::string& kalvero, const std::string& floor, const Directory& directory, int pairs) {
  Result result;
  for (int pair = 0; pair < pairs; ++pair) run_pair(kalvero, floor, directory, {&result});
  std::filesystem::remove_all(directory.path);
  return result;
}

void print(const char* what, const Result& r) {
  std::printf("%-28s %8zu %11.1f %9.1f %7.3f %7.3f %10.1f %9.1f\n", what, r.entries, r.kalvero * 1000,
              r.floor * 1000, r.ratio, r.wall_ratio, static_cast<double>(r.kalvero_kib) / 1024.0,
              static_cast<double>(r.floor_kib) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: runner KALVERO FLOOR WORKDIR LATENCY_LIBRARY\n", stderr);
    return 2;
  }
  std::string kalvero = argv[1], floor = argv[2], workdir = argv[3], latency_library = argv[4];
  std::filesystem::create_directories(workdir);

  std::printf("processor time (user and system); the ratio by the clock on the wall beside it\n");
  std::printf("%-28s %8s %11s %9s %7s %7s %10s %9s\n", "directory", "entries", "kalvero ms", "floor ms",
              "ratio", "wall", "kalvero MiB", "floor MiB");
  // The two sizes whose times are compared are measured in alternating
  // blocks of pairs: within a block the directory stays warm, and a change
  // in the machine's load shows in both sizes' blocks alike. The growth is
  // the median over the rounds of the quotient of the blocks' medians.
  Directory small_directory = prepare(kalvero, floor, workdir, 2500, 0);
  Directory target_directory = prepare(kalvero, floor, workdir, 25000, 0);
  Result small, target;
  std::vector<double> growths, floor_growths;
  for (int round = 0; round < 3; ++round) {
    Result small_block, target_block;
    for (int pair = 0; pair < 7; ++pair) run_pair(kalvero, floor, small_directory, {&small_block, &small});
    for (int pair = 0; pair < 5; ++pair) run_pair(kalvero, floor, target_directory, {&target_block, &target});
    growths.push_back(target_block.kalvero / small_block.kalvero);
    floor_growths.push_back(target_block.floor / small_block.floor);
  }
  std::filesystem::remove_all(small_directory.path);
  std::filesystem::remove_all(target_directory.path);
  print("shop", small);
  print("shop", target);
  // The same without Sorvane.cfg: nothing of the selection is built.
  Directory plain_directory = prepare(kalvero, floor, workdir, 25000, 0);
  std::filesystem::remove(plain_directory.path + "/Sorvane.cfg");
  run_in(plain_directory.path, {kalvero});
  Result plain = measure(kalvero, floor, plain_directory, 9);
  print("shop without Sorvane.cfg", plain);
  Result large_files =
      measure(kalvero, floor, prepare(kalvero, floor, workdir, 25000, std::uint64_t{1} << 30), 5);
  print("shop, part programs 1 GiB", large_files);
  Result big = measure(kalvero, floor, prepare(kalvero, floor, workdir, 250000, 0), 3);
  print("shop", big);
  // Every name in Russian, in UTF-8: two spellings each to look for.
  Result cyrillic = measure(kalvero, floor, prepare(kalvero, floor, workdir, 25000, 0, 0, true), 9);
  print("shop, Russian names", cyrillic);
  Result cyrillic_big = measure(kalvero, floor, prepare(kalvero, floor, workdir, 250000, 0, 0, true), 3);
  print("shop, Russian names", cyrillic_big);

  // A huge selection file: Kalvero against cat reading the same file, and
  // the peak memory, which must not follow the file's size.
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  Directory huge = prepare(kalvero, floor, workdir, 25000, 0, 512 * kMiB);
  std::vector<double> cat_ratios;
  Timing huge_kalvero, huge_cat;
  for (int pair = 0; pair < 3; ++pair) {
    Timing k = run_in(huge.path, {kalvero});
    Timing c = run_in(huge.path, {"/bin/cat", "Sorvane.cfg"});
    cat_ratios.push_back(k.cpu_seconds / c.cpu_seconds);
    huge_kalvero = k;
    huge_cat = c;
  }
  std::filesystem::remove_all(huge.path);
  Directory gigabyte = prepare(kalvero, floor, workdir, 25000, 0, 1024 * kMiB);
  Timing gigabyte_run = run_in(gigabyte.path, {kalvero});
  std::filesystem::remove_all(gigabyte.path);
  // The search's own cases, each against cat reading the same text.
  std::printf("\n%-48s %10s %8s %7s\n", "selection text", "kalvero ms", "cat ms", "ratio");
  auto time_text = [&](const bench::TextCase& text_case) {
    std::string path = workdir + "/text";
    std::filesystem::remove_all(path);
    if (!bench::write_text_case(path, text_case)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    settle();
    run_in(path, {"/bin/cat", "Sorvane.cfg"});  // warm
    // Each run of Kalvero against the run of cat right after it, as the
    // shop's rows are timed: the machine's slow spells, which last seconds
    // and move a run's time by half, then weigh on both runs of a pair.
    std::vector<double> kalvero_times, cat_times, ratios;
    for (int pair = 0; pair < 5; ++pair) {
      kalvero_times.push_back(run_in(path, {kalvero}).cpu_seconds);
      cat_times.push_back(run_in(path, {"/bin/cat", "Sorvane.cfg"}).cpu_seconds);
      ratios.push_back(kalvero_times.back() / cat_times.back());
    }
    std::filesystem::remove_all(path);
    double ratio = median(ratios);
    std::printf("%-48s %10.0f %8.0f %7.1f\n", text_case.what.c_str(), median(kalvero_times) * 1000,
                median(cat_times) * 1000, ratio);
    return ratio;
  };
  double worst_adversarial = 0;
  for (const bench::TextCase& text_case : bench::adversarial_cases(256 * kMiB)) {
    double ratio = time_text(text_case);
    // The random near misses are measured, not bounded: the automaton's
    // states then leave the processor's caches.
    if (text_case.what.find("random") == std::string::npos)
      worst_adversarial = std::max(worst_adversarial, ratio);
  }
  double name_like_ratio = time_text(bench::name_like_case(512 * kMiB));
  double cyrillic_ratio = time_text(bench::name_like_case(512 * kMiB, true));
  // The same text saved as UTF-16 costs at most twice what it costs in
  // UTF-8: each against the UTF-8 file's cat, so that the bytes read do not
  // hide the decoding.
  auto time_kalvero = [&](const bench::TextCase& text_case) {
    std::string path = workdir + "/text";
    std::filesystem::remove_all(path);
    if (!bench::write_text_case(path, text_case)) std::exit(1);
    settle();
    run_in(path, {kalvero});  // warm
    std::vector<double> times(3);
    for (double& time : times) time = run_in(path, {kalvero}).cpu_seconds;
    std::filesystem::remove_all(path);
    return median(times);
  };
  bench::TextCase in_utf8 = bench::name_like_case(256 * kMiB, true);
  bench::TextCase in_utf16 = in_utf8;
  in_utf16.utf16 = true;
  double utf8_seconds = time_kalvero(in_utf8);
  double utf16_seconds = time_kalvero(in_utf16);
  double utf16_ratio = utf16_seconds / utf8_seconds;
  std::printf("%-48s %10.0f %8s %7s\n", "name-like lines, Russian names, 256 MiB in UTF-8",
              utf8_seconds * 1000, "", "");
  std::printf("%-48s %10.0f %8s %7.1f\n", "the same saved as UTF-16 (x its UTF-8)", utf16_seconds * 1000, "",
              utf16_ratio);

  double cat_ratio = median(cat_ratios);
  std::printf(
      "\nselection file 512 MiB, 25,000 entries: kalvero %.0f ms, cat %.0f ms, ratio %.2f, peak %.1f MiB\n",
      huge_kalvero.cpu_seconds * 1000, huge_cat.cpu_seconds * 1000, cat_ratio,
      static_cast<double>(huge_kalvero.peak_kib) / 1024.0);
  std::printf("selection file 1 GiB, 25,000 entries: kalvero %.0f ms, peak %.1f MiB\n",
              gigabyte_run.cpu_seconds * 1000, static_cast<double>(gigabyte_run.peak_kib) / 1024.0);

  // A share: every opening and read of a file waits 1 ms, for Kalvero and
  // the serial floor alike; the table must be the one of the local run.
  // The waits are the point, so here the clock on the wall counts.
  Directory share = prepare(kalvero, floor, workdir, 2500, 0);
  run_in(share.path, {kalvero});  // the floor wrote the table's place full of spaces
  std::string local_table = read_table(share.path);
  const std::vector<std::string> on_share = {"LD_PRELOAD=" + latency_library, "KALVERO_LATENCY_US=1000"};
  std::vector<double> share_times, share_floor_times;
  bool same_table = true;
  for (int pair = 0; pair < 3; ++pair) {
    Timing k = run_in(share.path, {kalvero}, on_share);
    same_table = same_table && k.status == 0 && read_table(share.path) == local_table;
    share_times.push_back(k.seconds);
    share_floor_times.push_back(run_in(share.path, {floor, share.table_bytes}, on_share).seconds);
  }
  std::filesystem::remove_all(share.path);
  double share_speedup = median(share_floor_times) / median(share_times);
  std::printf(
      "\nshare, 1 ms per opening and read, 2,500 entries: kalvero %.0f ms, serial floor %.0f ms, %.1f x "
      "faster\n",
      median(share_times) * 1000, median(share_floor_times) * 1000, share_speedup);

  double growth = median(growths);
  double growth_big = big.kalvero / target.kalvero;
  double peak_mib = static_cast<double>(target.kalvero_kib) / 1024.0;
  std::printf("\ngrowth 2,500 -> 25,000 entries: %.2f x (target at most 12); the floor's: %.2f x\n", growth,
              median(floor_growths));
  std::printf("growth 25,000 -> 250,000 entries: %.2f x\n", growth_big);
  bool met = true;
  auto check = [&met](bool ok, const char* what) {
    std::printf("%-62s %s\n", what, ok ? "met" : "NOT MET");
    met = met && ok;
  };
  check(target.ratio <= 1.10, "time at 25,000 entries at most 1.10 x the floor's");
  check(plain.ratio <= 1.10, "the same without Sorvane.cfg");
  check(growth <= 12, "10 x the entries at most 12 x the time");
  check(peak_mib <= 32, "peak memory at 25,000 entries at most 32 MiB");
  check(large_files.kalvero_kib <= target.kalvero_kib + 1024,
        "peak memory unchanged by the size of the files");
  constexpr long kBoundKib = 32L * 1024;
  check(big.kalvero_kib <= kBoundKib, "peak memory at 250,000 entries at most 32 MiB");
  check(cyrillic.ratio <= 1.10, "Russian names: time at 25,000 entries at most 1.10 x the floor's");
  check(cyrillic_big.kalvero_kib <= kBoundKib,
        "Russian names: peak memory at 250,000 entries at most 32 MiB");
  check(gigabyte_run.status == 0 && gigabyte_run.peak_kib <= kBoundKib,
        "peak memory with a 1 GiB selection file at most 32 MiB");
  check(cat_ratio <= 10, "a 512 MiB selection file at most 10 x cat's time");
  check(worst_adversarial <= 25, "the adversarial selection texts at most 25 x cat's time");
  check(name_like_ratio <= 8, "512 MiB of name-like lines at most 8 x cat's time");
  check(cyrillic_ratio <= 8, "the same with Russian names in UTF-8 at most 8 x cat's time");
  check(utf16_ratio <= 2, "a selection text in UTF-16 at most 2 x the same in UTF-8");
  check(same_table && share_speedup >= 8, "on a share at least 8 x faster than the serial floor, same table");
  return met ? 0 : 1;
}
