// The fast path of the name search where the processor has SSSE3: a filter
// on the last bytes of the names (four to eight, as many as the shortest
// name has), sixteen text positions at a time, and an exact look-up of the
// names that may end where it lets a position through. The names are split
// into eight buckets by their last bytes; for each of those bytes, two
// tables of sixteen entries (by the byte's low and high nibble) hold the
// buckets that may have it there, and a position passes where some bucket
// has them all (Hyperscan's "Teddy").
// A text of near misses that differ from the names in their last bytes
// passes almost nowhere, however much of the names they share; lines that
// end as names do pass once a line, where the look-up hashes the last
// twelve bytes and most often finds at once, in a bit a key, that no name
// ends so.
#ifndef KALVERO_SELECTION_SUFFIX_FILTER_H
#define KALVERO_SELECTION_SUFFIX_FILTER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "selection/bits.h"
#include "selection/function_ref.h"

namespace selection {

class SuffixFilter {
 public:
  using NameOf = FunctionRef<std::string_view(std::size_t)>;
  // The fewest and the most of a name's last bytes the filter looks at.
  static constexpr std::size_t kFewestFiltered = 4;
  static constexpr std::size_t kMostFiltered = 8;

  // The names not found yet: how many, and their lengths.
  struct Names {
    std::size_t count = 0;
    std::size_t shortest = kMostFiltered;
    std::size_t longest = 0;
  };
  // Whether the filter can search for the names not found yet: where the
  // processor has SSSE3 and every name has four bytes at least; `names`
  // tells them.
  static bool can_search(NameOf name_of, const Bits& found, Names& names);

  // The filter over those names, looking at up to `width` of their last
  // bytes (as many as the shortest has): the more bytes, the fewer
  // positions pass, the more each block costs. What `name_of` calls must
  // outlive it.
  SuffixFilter(NameOf name_of, const Bits& found, const Names& names, std::size_t width);

  std::size_t longest() const { return longest_; }
  std::size_t width() const { return width_; }
  // As many of their last bytes as the names allow to look at.
  std::size_t widest() const { return std::min(shortest_, kMostFiltered); }

  // What a search did beyond the blocks of sixteen: the positions that
  // passed the filter; the keys that end there, of each length that the
  // names' keys have, looked at in the bits of the names' keys; and the
  // look-ups among the names that those let through, each a step out of
  // the processor's caches.
  struct Work {
    std::size_t passed = 0;
    std::size_t keys = 0;
    std::size_t looked_up = 0;
  };

  // Calls found(name, end) for every name not in `found` that ends at a
  // position from `from` to `end` - 1 of `text`, in the order of those
  // positions (`end` one past the last byte); `text` holds every such name
  // whole.
  template <typename Found>
  Work search(std::string_view text, std::size_t from, std::size_t end, const Bits& found,
              Found&& report) const;

 private:
  // The sixteen-byte tables, by byte of the suffix (0: its first) and by
  // nibble: bit b set where bucket b has that nibble there.
  struct Masks {
    unsigned char low[kMostFiltered][16];
    unsigned char high[kMostFiltered][16];
  };
  // The names by the hash of their key, their last bytes: twelve where
  // they have as many, else eight or as many as they have. A position that
  // passes is looked up once for each key length of the buckets it passed
  // in. (A shorter key for all would chain names that end alike; twelve
  // tell apart the lines that end as the names do in their last digits,
  // other units' numbers.)
  // Each slot keeps the name's length and its first four bytes too: names
  // that end alike (the same number behind another prefix) are told apart
  // there, without asking for the name.
  struct Slot {
    std::uint32_t check;
    std::uint32_t name;
    std::uint32_t length;
    std::uint32_t head;
  };
  static std::uint32_t head_of(const unsigned char* bytes) {
    std::uint32_t head = 0;
    std::memcpy(&head, bytes, sizeof head);
    return head;
  }
  static constexpr std::size_t kWordKey = 8;
  static constexpr std::size_t kLongKey = 12;
  static constexpr std::size_t kKeyLengths = kWordKey - kFewestFiltered + 2;  // 4 to 8, and 12
  static std::size_t key_of(std::size_t length) {
    return length >= kLongKey ? kLongKey : std::min(length, kWordKey);
  }

  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  // What a slot keeps of a hash to tell names apart: its low half follows
  // only the key's first four bytes.
  static std::uint32_t check_of(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
  }
  // The hash of the `key` bytes at `bytes`; `before` bytes of the text lie
  // in front of them.
  static std::uint64_t key_hash(const unsigned char* bytes, std::size_t key, std::size_t before) {
    std::uint64_t word = 0;
    if (key > kWordKey) {
      // Its first eight bytes and its last eight, which overlap, the
      // second mixed before they are joined.
      std::uint64_t last = 0;
      std::memcpy(&word, bytes, kWordKey);
      std::memcpy(&last, bytes + key - kWordKey, kWordKey);
      last *= 0xC2B2AE3D27D4EB4Full;
      word ^= last >> 29 | last << 35;
    } else if (before + key >= kWordKey) {
      // Eight bytes ending with the key's, those in front shifted out.
      std::memcpy(&word, bytes + key - kWordKey, kWordKey);
      word >>= 8 * (kWordKey - key);
    } else {
      for (std::size_t k = key; k-- > 0;) word = word << 8 | bytes[k];
    }
    return (word ^ key) * 0x9E3779B97F4A7C15ull;
  }
  // The positions from `from` to `end` - 1 that pass the filter, a bit
  // each, sixteen at a time: calls passed(positions, buckets, count) for
  // each run of up to kPassingRoom of them, in order, with the buckets
  // that each passed in.
  template <typename Passed>
  void filter(const unsigned char* bytes, std::size_t from, std::size_t end, Passed&& passed) const;
  // The buckets that the position `at` passes in, looked at alone.
  unsigned char buckets_passed(const unsigned char* bytes, std::size_t at) const {
    unsigned buckets = 0xFF;
    for (std::size_t k = 0; k < width_; ++k) {
      unsigned byte = bytes[at + 1 - width_ + k];
      buckets &= static_cast<unsigned>(masks_.low[k][byte & 0x0F] & masks_.high[k][byte >> 4]);
    }
    return static_cast<unsigned char>(buckets);
  }
  // From `at` (16 at least), the blocks of sixteen positions before `end`:
  // the positions that pass, kept in `passing` (and their buckets in
  // `buckets`) until it holds at least kPassingRoom - 16 of them or the
  // whole blocks end. Returns where the blocks stopped, and the count in
  // `count`.
  static constexpr std::size_t kPassingRoom = 256;
  std::size_t passing_blocks(const unsigned char* bytes, std::size_t at, std::size_t end,
                             std::uint32_t* passing, unsigned char* buckets, std::size_t& count) const;

  // The building's steps (suffix_filter.cpp). The key length that most
  // names have, and whether the names of other key lengths, being few,
  // have the last bucket to themselves.
  struct KeySplit {
    std::size_t most_keys = 0;
    bool others_apart = false;
    bool apart(std::size_t key) const { return others_apart && key != most_keys; }
  };
  KeySplit split_by_key(const Bits& found, std::size_t count) const;
  void index_names(const Bits& found, std::size_t count, const KeySplit& split,
                   std::vector<std::uint64_t>& endings, std::vector<std::uint64_t>& other_endings);
  std::vector<unsigned char> fill_masks(const std::vector<std::uint64_t>& endings,
                                        const std::vector<std::uint64_t>& other_endings,
                                        const KeySplit& split);
  void fill_keys_of_buckets(const Bits& found, const KeySplit& split,
                            const std::vector<std::uint64_t>& endings,
                            const std::vector<unsigned char>& bucket_of);

  NameOf name_of_;
  Masks masks_{};
  std::size_t width_;  // the last bytes looked at
  std::vector<Slot> slots_;
  unsigned slot_bits_ = 1;
  // A bit for each of the names' keys' hashes, sixteen to thirty-two bits
  // a name (the slots take some forty bytes a name; these stay in the
  // processor's caches): a key that no name has is told by its bit at
  // least fifteen times in sixteen, without a step into the slots.
  std::vector<std::uint64_t> key_bits_;
  unsigned key_bit_count_ = 6;  // of the hash's high bits that choose the bit
  bool may_be_a_key(std::uint64_t hash) const {
    const auto bit = static_cast<std::size_t>(hash >> (64 - key_bit_count_));
    return (key_bits_[bit >> 6] >> (bit & 63) & 1) != 0;
  }
  // For each set of buckets, bit k where the names of those buckets have
  // keys of k bytes: a position is looked at by the lengths of the keys of
  // the names whose buckets it passed in (one short name, such as the
  // selection file's own, costs no second key on every line that ends as
  // the others do).
  unsigned keys_of_buckets_[256] = {};
  std::size_t longest_;
  std::size_t shortest_;
};

template <typename Passed>
void SuffixFilter::filter(const unsigned char* bytes, std::size_t from, std::size_t end,
                          Passed&& passed) const {
  std::uint32_t passing[kPassingRoom];
  unsigned char buckets[kPassingRoom];
  std::size_t count = 0;
  std::size_t at = from;
  auto one_at_a_time = [&] {
    buckets[count] = buckets_passed(bytes, at);
    if (buckets[count] != 0) passing[count++] = static_cast<std::uint32_t>(at);
  };
  // A block looks at the sixteen bytes in front of it: the first
  // positions, and the last ones, one at a time by the same tables.
  for (; at < 16 && at < end; ++at) one_at_a_time();
  while (at + 16 <= end) {
    at = passing_blocks(bytes, at, end, passing, buckets, count);
    passed(static_cast<const std::uint32_t*>(passing), static_cast<const unsigned char*>(buckets), count);
    count = 0;
  }
  for (; at < end; ++at) one_at_a_time();
  passed(static_cast<const std::uint32_t*>(passing), static_cast<const unsigned char*>(buckets), count);
}

template <typename Found>
SuffixFilter::Work SuffixFilter::search(std::string_view text, std::size_t from, std::size_t end,
                                        const Bits& found, Found&& report) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  Work work;
  // No name ends before the filter's width.
  if (from < width_ - 1) from = width_ - 1;
  if (from >= end) return work;
  const std::size_t mask = slots_.size() - 1;
  // A run of positions at a time: first the bits of every key that ends
  // at each, loads that the processor makes side by side, then the
  // look-ups of the few keys that a name may have, in the order of the
  // positions.
  std::uint32_t candidates[kPassingRoom * kKeyLengths];
  unsigned char candidate_keys[kPassingRoom * kKeyLengths];
  filter(bytes, from, end,
         [&](const std::uint32_t* passing, const unsigned char* buckets, std::size_t count) {
           work.passed += count;
           std::size_t kept = 0;
           for (std::size_t i = 0; i < count; ++i) {
             const std::size_t last = passing[i];
             for (unsigned keys = keys_of_buckets_[buckets[i]]; keys != 0; keys &= keys - 1) {
               const auto key = static_cast<std::size_t>(__builtin_ctz(keys));
               if (key > last + 1) break;
               ++work.keys;
               if (!may_be_a_key(key_hash(bytes + last + 1 - key, key, last + 1 - key))) continue;
               candidates[kept] = passing[i];
               candidate_keys[kept++] = static_cast<unsigned char>(key);
             }
           }
           work.looked_up += kept;
           for (std::size_t i = 0; i < kept; ++i) {
             const std::size_t last = candidates[i], key = candidate_keys[i];
             const std::uint64_t hash = key_hash(bytes + last + 1 - key, key, last + 1 - key);
             const std::uint32_t check = check_of(hash);
             for (std::size_t slot = static_cast<std::size_t>(hash >> (64 - slot_bits_));
                  slots_[slot].name != kEmpty; slot = (slot + 1) & mask) {
               const Slot& entry = slots_[slot];
               if (entry.check != check || entry.length > last + 1 ||
                   head_of(bytes + last + 1 - entry.length) != entry.head || found[entry.name])
                 continue;
               std::string_view name = name_of_(entry.name);
               if (name.size() <= last + 1 && text.substr(last + 1 - name.size(), name.size()) == name)
                 report(std::size_t{slots_[slot].name}, last);
             }
           }
         });
  return work;
}

}  // namespace selection

#endif  // KALVERO_SELECTION_SUFFIX_FILTER_H
