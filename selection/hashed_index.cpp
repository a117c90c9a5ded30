#include "selection/hashed_index.h"

namespace selection {

namespace {

std::uint64_t hash_of(std::string_view bytes) {
  std::uint64_t hash = 0;
  for (char byte : bytes) hash = hash * hashing::kBase + static_cast<unsigned char>(byte);
  return hash;
}

void set_bit(std::vector<std::uint64_t>& bits, std::size_t i) {
  bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}

// The slots of this many names are asked of memory before they are filled:
// a name's slot lies anywhere in a table larger than the caches, and the
// names then wait for memory together, not one after the other.
constexpr std::size_t kInsertsAhead = 16;

// About eight bits a name, so that one name in eight passes falsely.
std::size_t bloom_size(std::size_t count) {
  std::size_t size = std::size_t{1} << 12;
  while (size < 8 * count && size < (std::size_t{1} << 26)) size *= 2;
  return size;
}

}  // namespace

HashedIndex::HashedIndex(NameOf name_of, const Bits& found)
    : has_length_(1, 0), starts_(std::size_t{1} << 16, 0), lengths_by_triple_(kTriples, 0) {
  count_ = found.size() - found.count();
  std::size_t size = 2;
  while (size < 2 * count_) {
    size *= 2;
    ++bits_;
  }
  slots_.assign(size, Slot{0, kEmpty});
  std::size_t bloom = bloom_size(count_);
  hashes_.assign(bloom / 64, 0);
  hash_mask_ = bloom - 1;
  struct Pending {
    std::uint64_t hash;
    std::uint32_t name;
  };
  Pending pending[kInsertsAhead];
  std::size_t added = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i]) continue;
    std::string_view name = name_of(i);
    if (name.size() >= has_length_.size()) has_length_.resize(name.size() + 1, 0);
    has_length_[name.size()] = 1;
    unsigned first = static_cast<unsigned char>(name[0]);
    if (name.size() == 1) {
      for (unsigned next = 0; next < 256; ++next) starts_[first << 8 | next] = 1;
      singles_[first] = true;
    } else {
      starts_[first << 8 | static_cast<unsigned>(static_cast<unsigned char>(name[1]))] = 1;
    }
    if (name.size() >= 3) {
      std::uint64_t bytes = std::uint64_t{first} << 16 |
                            std::uint64_t{static_cast<unsigned char>(name[1])} << 8 |
                            static_cast<unsigned char>(name[2]);
      lengths_by_triple_[triple_of(bytes)] |= length_bit(name.size());
    }
    std::uint64_t hash = hash_of(name);
    set_bit(hashes_, static_cast<std::size_t>(hash * hashing::kMix >> 32) & hash_mask_);
    Pending& next = pending[added % kInsertsAhead];
    if (added >= kInsertsAhead) insert(next.hash, next.name);
    next = Pending{hash, static_cast<std::uint32_t>(i)};
    __builtin_prefetch(&slots_[slot_of(hash)], 1);
    ++added;
  }
  for (std::size_t k = added > kInsertsAhead ? added - kInsertsAhead : 0; k < added; ++k)
    insert(pending[k % kInsertsAhead].hash, pending[k % kInsertsAhead].name);
}

void HashedIndex::insert(std::uint64_t hash, std::uint32_t name) {
  std::size_t slot = slot_of(hash);
  while (slots_[slot].name != kEmpty) slot = (slot + 1) & (slots_.size() - 1);
  slots_[slot] = Slot{static_cast<std::uint32_t>(hash), name};
}

std::size_t HashedIndex::next_start(std::string_view text, std::size_t from, std::size_t end) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* starts = starts_.data();
  // Every position but the text's last has a byte after it.
  std::size_t paired_end = end < text.size() - 1 ? end : text.size() - 1;
  std::size_t i = from;
  // Two positions a round, each byte loaded once.
  for (; i + 1 < paired_end; i += 2) {
    unsigned first = bytes[i], second = bytes[i + 1], third = bytes[i + 2];
    if (starts[first << 8 | second] != 0) return i;
    if (starts[second << 8 | third] != 0) return i + 1;
  }
  for (; i < paired_end; ++i) {
    if (starts[bytes[i] << 8 | bytes[i + 1]] != 0) return i;
  }
  // Only a one-byte name starts at the last byte.
  for (i = i > paired_end ? i : paired_end; i < end; ++i) {
    if (singles_[bytes[i]]) return i;
  }
  return end;
}

}  // namespace selection
