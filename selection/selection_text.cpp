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

SelectionText::SelectionText(std::size_t count, std::size_t most_spellings, SpellingOf spelling_of,
                             NameSearch::Start start)
    : spelling_of_(spelling_of),
      most_spellings_(most_spellings > 0 ? most_spellings : 1),
      start_(start),
      first_start_(count, kNotFound),
      switches_(count) {
  while ((std::size_t{1} << spelling_bits_) < most_spellings_) ++spelling_bits_;
  if (count > std::numeric_limits<std::uint32_t>::max() >> spelling_bits_)
    throw std::length_error("more spellings than a selection can look for");
  const std::size_t spellings = count << spelling_bits_;
  in_utf8_.resize(spellings);
  found_.resize(spellings);
  for (std::size_t i = 0; i < spellings; ++i) {
    std::string_view name = spelling(i);
    // Never looked for, so never asked for again: taken as found.
    if (name.empty()) {
      found_.set(i);
      continue;
    }
    in_utf8_.assign(i, encoding::may_occur_in_utf8(name));
    some_not_in_utf8_ = some_not_in_utf8_ || !in_utf8_[i];
    longest_ = std::max(longest_, name.size());
  }
}

SelectionText::~SelectionText() = default;

// The search is built at the text's first bytes: a text in a code page
// breaks UTF-8 in its first piece as a rule, and then one search over
// every spelling is built, not first one over those that UTF-8 holds.
void SelectionText::start_search(bool every_spelling) {
  every_spelling_ = every_spelling;
  search_ = std::make_unique<NameSearch>(in_utf8_.size(), looked_for_, kFirstSwitchDistance, report_, start_);
}

// An entry takes the switches of whichever of its spellings starts first.
// The search tells each spelling once, at its first occurrence, but not in
// the order of their starts.
void SelectionText::found(std::size_t spelling, std::uint64_t start, std::string_view in_front) {
  found_.set(spelling);
  std::size_t entry = spelling >> spelling_bits_;
  start += search_offset_;
  if (start >= first_start_[entry]) return;
  first_start_[entry] = start;
  switches_[entry] = switches_at(in_front, in_front.size());
}

bool SelectionText::add(std::string_view bytes) {
  if (ended_) return false;
  if (!head_read_) {
    // A byte-order mark is two bytes, which may come in two pieces.
    const std::string_view piece = bytes;
    std::size_t taken = std::min(kByteOrderMarkSize - head_.size(), bytes.size());
    head_.append(bytes.data(), taken);
    bytes.remove_prefix(taken);
    if (head_.size() < kByteOrderMarkSize) return true;
    head_read_ = true;
    encoding::Utf16Decoder::ByteOrder order;
    if (encoding::Utf16Decoder::byte_order_mark(head_, order)) {
      utf16_.emplace(order);
    } else if (taken == head_.size()) {
      // The head is this piece's start: the piece is searched whole, so
      // that the search is built on what the piece shows of the text.
      bytes = piece;
    } else {
      search(head_);
    }
  }
  search(bytes);
  // A spelling that UTF-8 does not hold may still come, while the text
  // may still break UTF-8.
  bool none_to_come = every_spelling_ || !some_not_in_utf8_ || utf16_;
  return !ended_ && !(search_ && search_->complete() && none_to_come);
}

void SelectionText::search(std::string_view bytes) {
  if (ended_ || bytes.empty()) return;
  if (utf16_) {
    // Decoded UTF-16 is UTF-8: the spellings that UTF-8 holds are all.
    if (!search_) start_search(false);
    utf8_.clear();
    ended_ = !utf16_->decode(bytes, utf8_);
    search_->add_text(utf8_);
    return;
  }
  // Nothing after the first zero byte is ever searched.
  std::size_t zero = bytes.find('\0');
  ended_ = zero != std::string_view::npos;
  search_bytes(bytes.substr(0, zero));
}

// A spelling that no UTF-8 text holds can only occur where the text breaks
// the rules of UTF-8, at the first such byte or after it. There the search
// is made anew over every spelling not found yet, and begins with the
// bytes in front of this piece that a spelling and its switches reach: the
// search before may have left its last positions to the next piece.
void SelectionText::search_bytes(std::string_view text) {
  if (!search_ && !some_not_in_utf8_) start_search(false);
  if (every_spelling_ || !some_not_in_utf8_) {
    search_->add_text(text);
    return;
  }
  if (utf8_check_.first_wrong_byte(text) == std::string_view::npos) {
    if (!search_) start_search(false);
    search_->add_text(text);
    const std::size_t keep = longest_ + kFirstSwitchDistance;
    if (text.size() >= keep) {
      tail_.assign(text.data() + text.size() - keep, keep);
    } else {
      tail_.append(text.data(), text.size());
      if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
    }
    text_length_ += text.size();
    return;
  }
  search_.reset();
  search_offset_ = text_length_ - tail_.size();
  start_search(true);
  search_->add_text(tail_);
  search_->add_text(text);
  std::string().swap(tail_);
}

void SelectionText::finish() {
  if (!head_read_) {
    head_read_ = true;
    search(head_);
  }
  if (!search_) start_search(false);
  if (utf16_ && !ended_) {
    utf8_.clear();
    utf16_->finish(utf8_);
    search_->add_text(utf8_);
  }
  ended_ = true;
  search_->end_text();
}

}  // namespace selection
