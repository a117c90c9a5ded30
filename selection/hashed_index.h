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
#include <functional>
#include <string_view>
#include <vector>

namespace selection {

class HashedIndex {
 public:
  // The i-th name; asked for while the index is built, and again only
  // where a window's hash matches a name's.
  using NameOf = std::function<std::string_view(std::size_t)>;

  // Over the names not found yet; `name_of` must outlive the index.
  HashedIndex(const NameOf& name_of, const std::vector<bool>& found);

  std::size_t names() const { return count_; }
  std::size_t longest() const { return has_length_.size() - 1; }

  // The first position from `from` on, before `end`, where a name may
  // start; `end` when there is none. `text` goes on at least one byte past
  // every position before `end` but its last.
  std::size_t next_start(std::string_view text, std::size_t from, std::size_t end) const;

  // Calls found(name) for every name that starts at `position` of `text`.
  // Returns how many windows it looked at: the work it did.
  template <typename Found>
  std::size_t look_at(std::string_view text, std::size_t position, Found&& found) const;

 private:
  struct Slot {
    std::uint32_t check;  // the hash's low half; the slot comes from its mixed high half
    std::uint32_t name;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  std::size_t slot_of(std::uint64_t hash) const;
  bool may_have_hash(std::uint64_t hash) const;

  const NameOf& name_of_;
  std::size_t count_ = 0;
  std::vector<unsigned char> has_length_;  // bytes, not bits: read at every step
  unsigned bits_ = 1;
  std::vector<Slot> slots_;
  std::vector<unsigned char> starts_;   // a byte for every pair of bytes
  std::vector<std::uint64_t> triples_;  // bits: hashed first three bytes
  std::vector<std::uint64_t> hashes_;   // bits: a filter of the names' hashes
  std::size_t hash_mask_ = 0;
  bool singles_[256] = {};
};

namespace hashing {
constexpr std::uint64_t kBase = 0x100000001B3ull;  // odd, so powers never vanish
constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
}  // namespace hashing

template <typename Found>
std::size_t HashedIndex::look_at(std::string_view text, std::size_t position, Found&& found) const {
  std::size_t last = text.size() < position + longest() ? text.size() : position + longest();
  // Past the first two bytes, only names of three bytes or more are left.
  if (last - position >= 3) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data()) + position;
    std::size_t triple =
        static_cast<std::size_t>(
            (std::uint64_t{b[0]} << 16 | std::uint64_t{b[1]} << 8 | b[2]) * hashing::kMix >> 32) &
        (triples_.size() * 64 - 1);
    if (((triples_[triple >> 6] >> (triple & 63)) & 1) == 0) last = position + 2;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + position;
  const std::size_t lengths = last - position;
  std::uint64_t hash = 0;
  for (std::size_t length = 1; length <= lengths; ++length) {
    hash = hash * hashing::kBase + bytes[length - 1];
    if (has_length_[length] == 0 || !may_have_hash(hash)) continue;
    std::size_t mask = slots_.size() - 1;
    auto check = static_cast<std::uint32_t>(hash);
    for (std::size_t slot = slot_of(hash); slots_[slot].name != kEmpty; slot = (slot + 1) & mask) {
      if (slots_[slot].check == check && name_of_(slots_[slot].name) == text.substr(position, length)) {
        found(std::size_t{slots_[slot].name});
      }
    }
  }
  return lengths;
}

}  // namespace selection

#endif  // KALVERO_SELECTION_HASHED_INDEX_H
