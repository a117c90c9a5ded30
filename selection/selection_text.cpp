#include "selection/selection_text.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace selection {

namespace {
constexpr std::uint64_t kNotFound = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kByteOrderMarkSize = 2;
}  // namespace

SelectionText::SelectionText(std::size_t count, SpellingOf spelling_of, NameSearch::Start start)
    : spelling_of_(std::move(spelling_of)), first_start_(count, kNotFound), switches_(count) {
  first_spelling_.reserve(count + 1);
  for (std::size_t entry = 0; entry < count; ++entry) {
    first_spelling_.push_back(static_cast<std::uint32_t>(entry_of_.size()));
    for (std::size_t k = 0; !spelling_of_(entry, k).empty(); ++k) {
      if (entry_of_.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("more spellings than a selection can look for");
      entry_of_.push_back(static_cast<std::uint32_t>(entry));
    }
  }
  first_spelling_.push_back(static_cast<std::uint32_t>(entry_of_.size()));
  auto spelling = [this](std::size_t i) {
    std::size_t entry = entry_of_[i];
    return spelling_of_(entry, i - first_spelling_[entry]);
  };
  search_ = std::make_unique<NameSearch>(
      entry_of_.size(), spelling, kFirstSwitchDistance,
      [this](std::size_t i, std::uint64_t at, std::string_view in_front) { found(i, at, in_front); }, start);
}

// An entry takes the switches of whichever of its spellings starts first.
// The search tells each spelling once, at its first occurrence, but not in
// the order of their starts.
void SelectionText::found(std::size_t spelling, std::uint64_t start, std::string_view in_front) {
  std::size_t entry = entry_of_[spelling];
  if (start >= first_start_[entry]) return;
  first_start_[entry] = start;
  switches_[entry] = switches_at(in_front, in_front.size());
}

bool SelectionText::add(std::string_view bytes) {
  if (ended_) return false;
  if (!head_read_) {
    // A byte-order mark is two bytes, which may come in two pieces.
    std::size_t taken = std::min(kByteOrderMarkSize - head_.size(), bytes.size());
    head_.append(bytes.data(), taken);
    bytes.remove_prefix(taken);
    if (head_.size() < kByteOrderMarkSize) return true;
    head_read_ = true;
    encoding::Utf16Decoder::ByteOrder order;
    if (encoding::Utf16Decoder::byte_order_mark(head_, order)) {
      utf16_.emplace(order);
    } else {
      search(head_);
    }
  }
  search(bytes);
  return !ended_ && !search_->complete();
}

void SelectionText::search(std::string_view bytes) {
  if (ended_ || bytes.empty()) return;
  if (utf16_) {
    utf8_.clear();
    ended_ = !utf16_->decode(bytes, utf8_);
    search_->add_text(utf8_);
    return;
  }
  // Nothing after the first zero byte is ever searched.
  std::size_t zero = bytes.find('\0');
  ended_ = zero != std::string_view::npos;
  search_->add_text(bytes.substr(0, zero));
}

void SelectionText::finish() {
  if (!head_read_) {
    head_read_ = true;
    search(head_);
  }
  if (utf16_ && !ended_) {
    utf8_.clear();
    utf16_->finish(utf8_);
    search_->add_text(utf8_);
  }
  ended_ = true;
  search_->end_text();
}

}  // namespace selection
