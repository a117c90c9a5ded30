// Any selection text in pieces of any size, and any names: the streamed
// search gives exactly the switches of the plain first-occurrence search,
// and reports each name once. Names are taken from the input, and also cut
// from its text, so that overlaps, prefixes and suffixes of one another
// and near misses abound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "selection/name_search.h"
#include "selection/selection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> names;
  std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 12);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = input.ConsumeRandomLengthString(24);
    if (!name.empty()) names.push_back(name);
  }
  std::size_t piece_size = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  std::size_t cuts = input.ConsumeIntegralInRange<std::size_t>(0, 6);
  std::vector<std::size_t> cut_points;
  for (std::size_t i = 0; i < 2 * cuts; ++i) cut_points.push_back(input.ConsumeIntegral<std::uint16_t>());
  std::string text = input.ConsumeRemainingBytesAsString();
  for (std::size_t i = 0; i + 1 < cut_points.size() && !text.empty(); i += 2) {
    std::size_t from = cut_points[i] % text.size();
    std::string cut = text.substr(from, cut_points[i + 1] % 40);
    if (!cut.empty()) names.push_back(cut);
  }
  std::vector<selection::BlockSwitches> switches(names.size());
  std::vector<int> reports(names.size(), 0);
  selection::NameSearch search(
      names.size(), [&names](std::size_t i) { return std::string_view(names[i]); }, 5,
      [&](std::size_t name, std::string_view in_front) {
        ++reports[name];
        switches[name] = selection::switches_at(in_front, in_front.size());
      });
  for (std::size_t at = 0; at < text.size(); at += piece_size) {
    search.add_text(std::string_view(text).substr(at, piece_size));
  }
  search.end_text();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (reports[i] > 1) __builtin_trap();
    if (!(switches[i] == selection::look_up_switches(text, names[i]))) __builtin_trap();
  }
  return 0;
}
