// A shop directory of any size for the benchmark.
#ifndef KALVERO_BENCH_WORKLOAD_H
#define KALVERO_BENCH_WORKLOAD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Workload {
  std::size_t settings_files = 20000;
  // Part programs beside them: a quarter as many as settings files.
  std::size_t other_files() const { return settings_files / 4; }
  // When non-zero, every part program is extended (sparsely) to this size.
  std::uint64_t other_file_size = 0;
  // When non-zero, Sorvane.cfg repeats its lines until it holds this many
  // bytes, and ends in the one line that decides a name no earlier line
  // mentions (a part program's), so that it must be searched to its end.
  std::uint64_t selection_size = 0;
  // Settings files named in Russian, in UTF-8 (as a share that Samba
  // serves stores them), and Sorvane.cfg in UTF-8: every name has two
  // spellings, its UTF-8 and its Windows-1251.
  bool cyrillic_names = false;
  std::uint32_t seed = 1;
};

// Writes the workload into the new directory `path`: settings files with
// random blocks and shop-like names, part programs, and a Sorvane.cfg that
// names every settings file with random switches, in shuffled order.
bool write_workload(const std::string& path, const Workload& workload);

// The selection search's own cases: a directory of empty files of the
// given names, and a Sorvane.cfg of `unit` repeated to `size` bytes, then
// `last`.
struct TextCase {
  std::string what;
  std::vector<std::string> names;
  std::string unit;
  std::uint64_t size = 0;
  std::string last;
  // Sorvane.cfg saved as UTF-16 (little-endian, with its byte-order mark)
  // instead of UTF-8: `size` counts the UTF-8 text's bytes.
  bool utf16 = false;
};

bool write_text_case(const std::string& path, const TextCase& text_case);

// The search's hardest known shapes: near misses of every length, names
// that are prefixes and suffixes of each other, thousands of names behind
// one 100-byte prefix, and random near misses over two letters.
std::vector<TextCase> adversarial_cases(std::uint64_t size);

// The usual shape: a shop's 25,000 names, and lines in the shop's format
// that name other units, the shop's own named only at the end; the names
// in Russian in UTF-8 where `cyrillic`.
TextCase name_like_case(std::uint64_t size, bool cyrillic = false);

// What the lines before the shop's own name.
enum class Lines {
  kOtherUnits,  // other units of the same shapes, as in name_like_case
  kMissAtEnd,   // the shop's own names, each with its last byte changed
  kMissAtFront  // the shop's own names, each with its first character changed
};

// A shop of `count` names (1,000 to 250,000) and lines in the shop's format
// of `lines`, the shop's own names only at the end. A near miss at the end
// leads a search through all of a name but its last byte at every line.
TextCase selection_case(std::uint64_t size, std::size_t count, bool cyrillic, Lines lines);

}  // namespace bench

#endif  // KALVERO_BENCH_WORKLOAD_H
