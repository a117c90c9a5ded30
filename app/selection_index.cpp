#include "app/selection_index.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <utility>

namespace app {

namespace {

constexpr std::uint64_t kBase = 0x100000001B3ull;  // odd, so powers never vanish
constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
// The switches stand at most this far in front of a name.
constexpr std::size_t kSwitchReach = 5;

unsigned byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

std::uint64_t hash_of(std::string_view bytes) {
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) hash = hash * kBase + byte_at(bytes, i);
  return hash;
}

}  // namespace

// Every name, keyed by the polynomial hash of its bytes (open addressing).
// A matching hash is only a candidate: length and bytes are compared too.
class SelectionIndex::NameTable {
 public:
  NameTable(std::size_t count, const NameOf& name_of) : name_of_(name_of) {
    std::size_t size = 2;
    bits_ = 1;
    while (size < 2 * count) {
      size *= 2;
      ++bits_;
    }
    slots_.assign(size, Slot{0, kEmpty});
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t hash = hash_of(name_of(i));
      std::size_t slot = slot_of(hash);
      while (slots_[slot].name != kEmpty) slot = (slot + 1) & (size - 1);
      slots_[slot] = Slot{hash, i};
    }
  }

  // Calls found(name) for every name that spells `window`, whose hash is `hash`.
  template <typename Found>
  void for_each_match(std::uint64_t hash, std::string_view window, Found&& found) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = slot_of(hash); slots_[slot].name != kEmpty; slot = (slot + 1) & mask) {
      if (slots_[slot].hash == hash && name_of_(slots_[slot].name) == window) found(slots_[slot].name);
    }
  }

 private:
  static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  struct Slot {
    std::uint64_t hash;
    std::size_t name;
  };
  std::size_t slot_of(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * kMix) >> (64 - bits_));
  }

  const NameOf& name_of_;
  unsigned bits_;
  std::vector<Slot> slots_;
};

// Which positions of the text can start a name at all: those whose first
// two bytes begin some name (or whose byte is a one-byte name). In a shop's
// selection file few positions pass, so the full test runs rarely.
class SelectionIndex::StartFilter {
 public:
  StartFilter(std::size_t count, const NameOf& name_of) {
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view name = name_of(i);
      if (name.size() == 1) singles_.set(byte_at(name, 0));
      if (name.size() >= 2) pairs_.set(pair_at(name, 0));
    }
  }

  // Needs the byte after `i` unless the text ends at `i`.
  bool may_start_at(std::string_view text, std::size_t i) const {
    return singles_.test(byte_at(text, i)) || (i + 1 < text.size() && pairs_.test(pair_at(text, i)));
  }

 private:
  static std::size_t pair_at(std::string_view text, std::size_t i) {
    return byte_at(text, i) << 8 | byte_at(text, i + 1);
  }

  std::bitset<256> singles_;
  std::bitset<65536> pairs_;
};

SelectionIndex::SelectionIndex(std::size_t count, NameOf name_of)
    : name_of_(std::move(name_of)), switches_(count), found_(count, false), missing_(count) {
  has_length_.assign(1, false);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = name_of_(i).size();
    if (length >= has_length_.size()) has_length_.resize(length + 1, false);
    has_length_[length] = true;
    // An empty name occurs nowhere and keeps both lines.
    if (length == 0) {
      found_[i] = true;
      --missing_;
    }
  }
  longest_ = has_length_.size() - 1;
  table_ = std::make_unique<NameTable>(count, name_of_);
  filter_ = std::make_unique<StartFilter>(count, name_of_);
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
  std::string().swap(window_);
  searched_ = 0;
}

// Searches the window's positions from searched_ to `end`. At a position
// that may start a name, the hash of every window up to the longest name's
// length is looked up: the first match recorded for a name is its first
// occurrence.
void SelectionIndex::search(std::size_t end, bool text_ended) {
  const std::string_view text(window_);
  for (std::size_t position = searched_; position < end && missing_ > 0; ++position) {
    if (!filter_->may_start_at(text, position)) continue;
    std::size_t last = std::min(text.size(), position + longest_);
    std::uint64_t hash = 0;
    for (std::size_t i = position; i < last; ++i) {
      hash = hash * kBase + byte_at(text, i);
      std::size_t length = i - position + 1;
      if (!has_length_[length]) continue;
      table_->for_each_match(hash, text.substr(position, length), [&](std::size_t name) {
        if (found_[name]) return;
        found_[name] = true;
        // The window holds the five bytes in front of the position, unless
        // the position is that near the text's start.
        switches_[name] = switches_at(text, position);
        --missing_;
      });
    }
  }
  searched_ = end;
  if (text_ended) return;
  // Keep the unsearched bytes and the switches in front of them.
  std::size_t keep_from = searched_ > kSwitchReach ? searched_ - kSwitchReach : 0;
  window_.erase(0, keep_from);
  searched_ -= keep_from;
}

}  // namespace app
