#include "app/selection_index.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace app {

namespace {

constexpr std::uint64_t kBase = 0x100000001B3ull;  // odd, so powers never vanish
constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
// The switches stand at most this far in front of a name.
constexpr std::size_t kSwitchReach = 5;
// Bytes of text per name that must pass before the filters are built again
// over fewer names: a short text does not repay it, a long one does.
constexpr std::size_t kTextPerRebuild = 16;

unsigned byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

std::uint64_t hash_of(std::string_view bytes) {
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) hash = hash * kBase + byte_at(bytes, i);
  return hash;
}

// A fixed number of bits, tested without bounds checks in the hot loop.
class Bits {
 public:
  explicit Bits(std::size_t count) : words_((count + 63) / 64, 0) {}
  void set(std::size_t i) { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
  bool test(std::size_t i) const { return test(words_.data(), i); }
  // For loops over text bytes: the compiler must assume that a byte store
  // may change the vector, so a loop keeps the words in a local pointer.
  const std::uint64_t* words() const { return words_.data(); }
  static bool test(const std::uint64_t* words, std::size_t i) {
    return ((words[i >> 6] >> (i & 63)) & 1) != 0;
  }

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace

// Every name, keyed by the polynomial hash of its bytes (open addressing).
// A matching hash is only a candidate: length and bytes are compared too.
class SelectionIndex::NameTable {
 public:
  // Room for `count` names, which add() then enters.
  NameTable(std::size_t count, const NameOf& name_of) : name_of_(name_of) {
    std::size_t size = 2;
    bits_ = 1;
    while (size < 2 * count) {
      size *= 2;
      ++bits_;
    }
    slots_.assign(size, Slot{0, kEmpty});
  }

  void add(std::uint64_t hash, std::size_t name) {
    std::size_t mask = slots_.size() - 1;
    std::size_t slot = slot_of(hash);
    while (slots_[slot].name != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = Slot{check_of(hash), static_cast<std::uint32_t>(name)};
  }

  // Calls visit(name) for every name.
  template <typename Visit>
  void for_each_name(Visit&& visit) const {
    for (const Slot& slot : slots_) {
      if (slot.name != kEmpty) visit(std::size_t{slot.name});
    }
  }

  // Calls found(name) for every name that spells `window`, whose hash is `hash`.
  template <typename Found>
  void for_each_match(std::uint64_t hash, std::string_view window, Found&& found) const {
    std::size_t mask = slots_.size() - 1;
    std::uint32_t check = check_of(hash);
    for (std::size_t slot = slot_of(hash); slots_[slot].name != kEmpty; slot = (slot + 1) & mask) {
      if (slots_[slot].check == check && name_of_(slots_[slot].name) == window) found(slots_[slot].name);
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  // Eight bytes a slot: a directory's table stays small and in the caches.
  struct Slot {
    std::uint32_t check;  // the hash's low half; the slot comes from its mixed high half
    std::uint32_t name;
  };
  static std::uint32_t check_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash); }
  std::size_t slot_of(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * kMix) >> (64 - bits_));
  }

  const NameOf& name_of_;
  unsigned bits_;
  std::vector<Slot> slots_;
};

// Three cheap tests, small enough to stay in the processor's caches, that
// keep most of the text away from the name table: where a name may start
// (a bit per pair of bytes), whether a longer one may (a bit per hashed
// first three bytes), and whether a window's hash may be a name's (a bit
// filter of the names' hashes). Built over the names not found yet, and
// built again as they become fewer, so that a long text that repeats found
// names flows through at the speed of one bit test a byte.
class SelectionIndex::Filters {
 public:
  // Room for `missing` names, which add() then enters.
  explicit Filters(std::size_t missing)
      : starts_(std::size_t{1} << 16),
        triples_(kTripleBits),
        hashes_(bloom_size(missing)),
        mask_(bloom_size(missing) - 1) {}

  // Over the names of the table not found yet.
  Filters(std::size_t missing, const NameTable& table, const NameOf& name_of, const std::vector<bool>& found)
      : Filters(missing) {
    table.for_each_name([&](std::size_t i) {
      if (!found[i]) add(hash_of(name_of(i)), name_of(i));
    });
  }

  // How many names the filters were built over.
  std::size_t names() const { return names_; }

  // The first position from `from` on, before `end`, where a missing name
  // may start; `end` when there is none. The hot loop: one bit test a byte.
  std::size_t next_start(std::string_view text, std::size_t from, std::size_t end) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Every position but the text's last has a byte after it.
    std::size_t paired_end = std::min(end, text.size() - 1);
    const std::uint64_t* starts = starts_.words();
    for (std::size_t i = from; i < paired_end; ++i) {
      if (Bits::test(starts, static_cast<std::size_t>(bytes[i]) << 8 | bytes[i + 1])) return i;
    }
    // Only a one-byte name starts at the last byte.
    for (std::size_t i = std::max(from, paired_end); i < end; ++i) {
      if (singles_[bytes[i]]) return i;
    }
    return end;
  }
  // Whether a missing name of three bytes or more may start at `i`; needs
  // the two bytes after it.
  bool may_start_long_at(std::string_view text, std::size_t i) const {
    return triples_.test(triple_at(text, i));
  }
  // Whether a missing name may have this hash: a test that a loop makes
  // with the words and mask in locals (see Bits::words()).
  const std::uint64_t* hash_words() const { return hashes_.words(); }
  std::size_t hash_mask() const { return mask_; }
  static bool may_have_hash(const std::uint64_t* words, std::size_t mask, std::uint64_t hash) {
    return Bits::test(words, static_cast<std::size_t>(hash * kMix >> 32) & mask);
  }

  void add(std::uint64_t hash, std::string_view name) {
    ++names_;
    if (name.size() == 1) {
      // A one-byte name may start before any byte.
      for (unsigned next = 0; next < 256; ++next) starts_.set(byte_at(name, 0) << 8 | next);
      singles_[byte_at(name, 0)] = true;
    } else {
      starts_.set(pair_at(name, 0));
    }
    if (name.size() >= 3) triples_.set(triple_at(name, 0));
    hashes_.set(static_cast<std::size_t>(hash * kMix >> 32) & mask_);
  }

 private:
  static std::size_t pair_at(std::string_view text, std::size_t i) {
    return byte_at(text, i) << 8 | byte_at(text, i + 1);
  }
  static constexpr std::size_t kTripleBits = std::size_t{1} << 18;
  static std::size_t triple_at(std::string_view text, std::size_t i) {
    std::uint64_t bytes = byte_at(text, i) << 16 | byte_at(text, i + 1) << 8 | byte_at(text, i + 2);
    return static_cast<std::size_t>(bytes * kMix >> 32) & (kTripleBits - 1);
  }
  // About eight bits a name, so that one name in eight passes falsely.
  static std::size_t bloom_size(std::size_t count) {
    std::size_t size = std::size_t{1} << 12;
    while (size < 8 * count && size < (std::size_t{1} << 26)) size *= 2;
    return size;
  }

  Bits starts_;
  Bits triples_;
  bool singles_[256] = {};
  Bits hashes_;
  std::size_t mask_;
  std::size_t names_ = 0;
};

SelectionIndex::SelectionIndex(std::size_t count, NameOf name_of)
    : name_of_(std::move(name_of)), switches_(count), found_(count, false), missing_(count) {
  has_length_.assign(1, 0);
  table_ = std::make_unique<NameTable>(count, name_of_);
  filters_ = std::make_unique<Filters>(count);
  // One pass over the names: a directory's worth of them is worth it.
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view name = name_of_(i);
    if (name.size() >= has_length_.size()) has_length_.resize(name.size() + 1, 0);
    has_length_[name.size()] = 1;
    // An empty name occurs nowhere and keeps both lines.
    if (name.empty()) {
      found_[i] = true;
      --missing_;
      continue;
    }
    std::uint64_t hash = hash_of(name);
    table_->add(hash, i);
    filters_->add(hash, name);
  }
  longest_ = has_length_.size() - 1;
}

SelectionIndex::~SelectionIndex() = default;

void SelectionIndex::add_text(std::string_view piece) {
  if (complete()) return;
  window_.append(piece.data(), piece.size());
  // Search every position whose longest window is whole.
  if (window_.size() >= searched_ + longest_) search(window_.size() - longest_ + 1, false);
}

void SelectionIndex::end_text() {
  if (!complete()) search(window_.size(), true);
  std::string().swap(window_);
  searched_ = 0;
}

void SelectionIndex::clear() {
  std::fill(switches_.begin(), switches_.end(), BlockSwitches{});
  missing_ = 0;
  for (std::size_t i = 0; i < found_.size(); ++i) {
    found_[i] = name_of_(i).empty();
    if (!found_[i]) ++missing_;
  }
  filters_ = std::make_unique<Filters>(missing_, *table_, name_of_, found_);
  std::string().swap(window_);
  searched_ = 0;
}

// Searches the window's positions from searched_ to `end`.
void SelectionIndex::search(std::size_t end, bool text_ended) {
  const std::string_view text(window_);
  // Fewer names to look for: narrower filters, once enough text has passed
  // to repay building them again.
  if (2 * missing_ <= filters_->names() && text_since_filters_ >= kTextPerRebuild * filters_->names()) {
    filters_ = std::make_unique<Filters>(missing_, *table_, name_of_, found_);
    text_since_filters_ = 0;
  }
  text_since_filters_ += end - searched_;
  for (std::size_t position = searched_; missing_ > 0; ++position) {
    position = filters_->next_start(text, position, end);
    if (position == end) break;
    look_at(text, position);
  }
  searched_ = end;
  if (text_ended) return;
  // Keep the unsearched bytes and the switches in front of them.
  std::size_t keep_from = searched_ > kSwitchReach ? searched_ - kSwitchReach : 0;
  window_.erase(0, keep_from);
  searched_ -= keep_from;
}

// At a position that may start a name, the hash of every window up to the
// longest name's length is looked up: the first match recorded for a name
// is its first occurrence.
void SelectionIndex::look_at(std::string_view text, std::size_t position) {
  std::size_t last = std::min(text.size(), position + longest_);
  // Past the first two bytes, only names of three bytes or more are left.
  if (last - position >= 3 && !filters_->may_start_long_at(text, position)) last = position + 2;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + position;
  const std::size_t lengths = last - position;
  const unsigned char* has_length = has_length_.data();
  const std::uint64_t* hash_words = filters_->hash_words();
  const std::size_t hash_mask = filters_->hash_mask();
  std::uint64_t hash = 0;
  for (std::size_t length = 1; length <= lengths; ++length) {
    hash = hash * kBase + bytes[length - 1];
    if (!has_length[length] || !Filters::may_have_hash(hash_words, hash_mask, hash)) continue;
    table_->for_each_match(hash, text.substr(position, length),
                           [&](std::size_t name) { found_at(name, text, position); });
  }
}

void SelectionIndex::found_at(std::size_t name, std::string_view text, std::size_t position) {
  if (found_[name]) return;
  found_[name] = true;
  // The window holds the five bytes in front of the position, unless the
  // position is that near the text's start.
  switches_[name] = switches_at(text, position);
  --missing_;
}

}  // namespace app
