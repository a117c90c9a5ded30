// Any selection text in pieces of any size, and any names: the index gives
// exactly the switches of the plain first-occurrence search.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/selection.h"
#include "app/selection_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> names;
  std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 12);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = input.ConsumeRandomLengthString(24);
    if (!name.empty()) names.push_back(name);
  }
  std::size_t piece_size = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  std::string text = input.ConsumeRemainingBytesAsString();
  app::SelectionIndex index(names.size(), [&names](std::size_t i) { return std::string_view(names[i]); });
  for (std::size_t at = 0; at < text.size(); at += piece_size) {
    index.add_text(std::string_view(text).substr(at, piece_size));
  }
  index.end_text();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!(index.switches(i) == app::look_up_switches(text, names[i]))) __builtin_trap();
  }
  return 0;
}
