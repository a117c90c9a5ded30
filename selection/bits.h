// A fixed number of bits, one per name or per state. std::vector<bool>
// would do, but its element access is a proxy object that the compiler
// does not always see through, and the search tests such bits at every
// name it builds and finds.
#ifndef KALVERO_SELECTION_BITS_H
#define KALVERO_SELECTION_BITS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace selection {

class Bits {
 public:
  Bits() = default;
  explicit Bits(std::size_t count) { resize(count); }
  // Every bit cleared.
  void resize(std::size_t count) {
    words_.assign((count + 63) / 64, 0);
    count_ = count;
  }
  std::size_t size() const { return count_; }
  void set(std::size_t i) { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
  void clear(std::size_t i) { words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  void assign(std::size_t i, bool value) { value ? set(i) : clear(i); }
  bool test(std::size_t i) const { return ((words_[i >> 6] >> (i & 63)) & 1) != 0; }
  bool operator[](std::size_t i) const { return test(i); }
  // The bits by 64: bit i is bit i % 64 of word(i / 64).
  std::size_t words() const { return words_.size(); }
  std::uint64_t word(std::size_t w) const { return words_[w]; }
  // How many are set.
  std::size_t count() const {
    std::size_t set = 0;
    for (std::uint64_t word : words_) set += static_cast<std::size_t>(__builtin_popcountll(word));
    return set;
  }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t count_ = 0;
};

}  // namespace selection

#endif  // KALVERO_SELECTION_BITS_H
