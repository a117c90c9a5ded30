// The fast path of the name search for the usual text: at each position
// where a name may start, the hashes of the windows of the names' lengths
// are looked up in a table of the names, behind filters that let most of
// the text pass at one look-up a byte. Fast while few positions pass the
// filters; the search measures its work and hands over to the automaton
// when a text makes it slow.
#ifndef KALVERO_SELECTION_HASHED_INDEX_H
#define KALVERO_SELECTION_HASHED_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "selection/bits.h"
#include "selection/function_ref.h"

namespace selection {

namespace hashing {
constexpr std::uint64_t kBase = 0x100000001B3ull;  // odd, so powers never vanish
constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
}  // namespace hashing

class HashedIndex {
 public:
  // The i-th name; asked for only while the index is built.
  using NameOf = FunctionRef<std::string_view(std::size_t)>;

  // Over the names not found yet.
  HashedIndex(NameOf name_of, const Bits& found);

  std::size_t names() const { return count_; }
  std::size_t longest() const { return has_length_.size() - 1; }

  // The first position from `from` on, before `end`, where a name may
  // start; `end` when there is none. `text` goes on at least one byte past
  // every position before `end` but its last.
  std::size_t next_start(std::string_view text, std::size_t from, std::size_t end) const;

  // Calls found(name) for every name that may start at `position` of
  // `text`: each one that does, and now and then one whose hash only
  // matches the window's. The caller compares them byte for byte.
  // Returns how many windows it looked at: the work it did.
  template <typename Found>
  std::size_t look_at(std::string_view text, std::size_t position, Found&& found) const;

 private:
  struct Slot {
    std::uint32_t check;  // the hash's low half; the slot comes from its mixed high half
    std::uint32_t name;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  void insert(std::uint64_t hash, std::uint32_t name);

  // Asked at every window the filters let through: inline.
  std::size_t slot_of(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * hashing::kMix) >> (64 - bits_));
  }
  bool may_have_hash(std::uint64_t hash) const {
    std::size_t bit = static_cast<std::size_t>(hash * hashing::kMix >> 32) & hash_mask_;
    return ((hashes_[bit >> 6] >> (bit & 63)) & 1) != 0;
  }

  std::size_t count_ = 0;
  std::vector<unsigned char> has_length_;  // bytes, not bits: read at every step
  unsigned bits_ = 1;
  std::vector<Slot> slots_;
  std::vector<unsigned char> starts_;  // a byte for every pair of bytes
  // The lengths of the names of three bytes or more, by their first three
  // bytes (hashed): a window is looked at only at the lengths of the names
  // that start as it does, and no further than the longest of them. Bit k
  // stands for the length k + 3; the last bit for every length from
  // kLongLength on. 64 KiB, about four names a slot at 25,000 names.
  static constexpr std::size_t kTriples = std::size_t{1} << 14;
  static constexpr std::size_t kLongLength = 34;
  static std::size_t triple_of(std::uint64_t bytes) {
    return static_cast<std::size_t>(bytes * hashing::kMix >> 32) & (kTriples - 1);
  }
  static std::uint32_t length_bit(std::size_t length) {
    return std::uint32_t{1} << (length < kLongLength ? length - 3 : kLongLength - 3);
  }
  std::vector<std::uint32_t> lengths_by_triple_;
  std::vector<std::uint64_t> hashes_;  // bits: a filter of the names' hashes
  std::size_t hash_mask_ = 0;
  bool singles_[256] = {};
};

template <typename Found>
std::size_t HashedIndex::look_at(std::string_view text, std::size_t position, Found&& found) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + position;
  const std::size_t room = text.size() - position < longest() ? text.size() - position : longest();
  std::uint64_t hash = 0;
  auto look_up = [&]() {
    if (!may_have_hash(hash)) return;
    std::size_t mask = slots_.size() - 1;
    auto check = static_cast<std::uint32_t>(hash);
    for (std::size_t slot = slot_of(hash); slots_[slot].name != kEmpty; slot = (slot + 1) & mask) {
      if (slots_[slot].check == check) found(std::size_t{slots_[slot].name});
    }
  };
  // The names of one and two bytes.
  std::size_t length = 1;
  for (; length <= room && length < 3; ++length) {
    hash = hash * hashing::kBase + bytes[length - 1];
    if (has_length_[length] != 0) look_up();
  }
  if (room < 3) return room;
  const std::uint32_t lengths =
      lengths_by_triple_[triple_of(std::uint64_t{bytes[0]} << 16 | std::uint64_t{bytes[1]} << 8 | bytes[2])];
  if (lengths == 0) return 2;
  // The window's longest length that some name of these first bytes has.
  std::size_t last = room;
  if ((lengths & length_bit(kLongLength)) == 0) {
    std::size_t highest = 31 - static_cast<std::size_t>(__builtin_clz(lengths)) + 3;
    last = highest < room ? highest : room;
  }
  const std::size_t last_short = last < kLongLength - 1 ? last : kLongLength - 1;
  for (std::uint32_t wanted = lengths; length <= last_short; ++length, wanted >>= 1) {
    hash = hash * hashing::kBase + bytes[length - 1];
    if ((wanted & 1) != 0) look_up();
  }
  for (; length <= last; ++length) {
    hash = hash * hashing::kBase + bytes[length - 1];
    if (has_length_[length] != 0) look_up();
  }
  return last;
}

}  // namespace selection

#endif  // KALVERO_SELECTION_HASHED_INDEX_H
