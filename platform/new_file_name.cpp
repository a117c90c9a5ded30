// The names of the new files, the same on every platform.
#include "platform/new_file_name.h"

#include "platform/platform.h"

namespace platform {

// Makes and recognises the new files' names: new_file_suffix scrambles `entropy` with a
// per-process count into six base-36 characters, and is_new_file_name accepts the bare prefix or
// the prefix followed by a dash.
std::string new_file_suffix(std::uint64_t entropy) {
  static std::uint64_t count = 0;
  std::uint64_t x = entropy ^ (++count * 0x9E3779B97F4A7C15ULL);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(6, '0');
  for (char& letter : suffix) {
    // Takes the lowest base-36 digit of x at each step: for x = 37 the suffix starts "bb", then
    // "a" for each remaining step.
    letter = kLetters[x % 36];
    x /= 36;
  }
  return suffix;
}

bool is_new_file_name(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  // With prefix "tab", "tab" and "tab-x1y2z3" match, but "tabs" does not.
  return name.size() == prefix.size() || name[prefix.size()] == '-';
}

}  // namespace platform
