// Any selection text in pieces of any size, and any names: the streamed
// search, begun with the hashed index or with the automaton, reports each
// name the text holds once, with the start and the bytes in front of its
// first occurrence, and no other name. Names are taken from the input, and also cut
// from its text, so that overlaps, prefixes and suffixes of one another
// and near misses abound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "selection/name_search.h"
#include "tests/support/streamed_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> names;
  std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 12);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = input.ConsumeRandomLengthString(24);
    if (!name.empty()) names.push_back(name);
  }
  // Pieces of up to 64 bytes, or the whole text at once: a long piece is
  // searched in five parts side by side.
  std::size_t piece_size = input.ConsumeIntegralInRange<std::size_t>(1, 65);
  // Any of the paths: the hashed index, the suffix filter (where the names
  // are long enough), the automaton, or the usual hand-overs between them.
  auto start = static_cast<selection::NameSearch::Start>(input.ConsumeIntegralInRange<int>(0, 3));
  std::size_t cuts = input.ConsumeIntegralInRange<std::size_t>(0, 6);
  std::vector<std::size_t> cut_points;
  for (std::size_t i = 0; i < 2 * cuts; ++i) cut_points.push_back(input.ConsumeIntegral<std::uint16_t>());
  std::string text = input.ConsumeRemainingBytesAsString();
  if (piece_size == 65) piece_size = text.size() + 1;
  for (std::size_t i = 0; i + 1 < cut_points.size() && !text.empty(); i += 2) {
    std::size_t from = cut_points[i] % text.size();
    std::string cut = text.substr(from, cut_points[i + 1] % 40);
    if (!cut.empty()) names.push_back(cut);
  }
  // The bytes in front of each name's first occurrence, as far as the
  // first switch reaches, tell the occurrence found.
  constexpr std::size_t kReach = 5;
  const auto reports = testing_support::streamed_search(text, names, piece_size, start, kReach);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::size_t at = text.find(names[i]);
    if (reports.count[i] != (at == std::string::npos ? 0 : 1)) __builtin_trap();
    if (reports.count[i] == 0) continue;
    if (reports.start[i] != at) __builtin_trap();
    std::size_t from = at > kReach ? at - kReach : 0;
    if (reports.in_front[i] != text.substr(from, at - from)) __builtin_trap();
  }
  return 0;
}
