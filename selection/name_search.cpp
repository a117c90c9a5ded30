#include "selection/name_search.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "selection/automaton.h"

namespace selection {

namespace {

constexpr std::uint32_t kRoot = Automaton::kRoot;
// Bytes of text per name that must pass before the automaton is built
// again over the names still missing: a short text does not repay it, a
// long one does, and the building stays a fraction of the text's cost.
constexpr std::uint64_t kTextPerRebuild = 16;
// Windows the hashed index may look at, a byte of text and name, before the
// automaton takes over: the usual text costs the index one or two.
constexpr std::uint64_t kHashedWorkPerByte = 8;
// A text this long repays building the automaton even where the index
// looks at only one window every other byte: the automaton is then faster.
constexpr std::uint64_t kLongText = std::uint64_t{4} << 20;
}  // namespace

NameSearch::NameSearch(std::size_t count, NameOf name_of, std::size_t reach, Found found)
    : name_of_(std::move(name_of)), reach_(reach), found_(std::move(found)), is_found_(count, false) {
  names_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    names_.push_back(name_of_(i));
    if (names_.back().empty()) {
      is_found_[i] = true;
    } else {
      ++missing_;
    }
  }
  hashed_ = std::make_unique<HashedIndex>(names_, is_found_);
  longest_ = hashed_->longest();
}

void NameSearch::end_text() {
  if (hashed_ && !complete()) search_hashed(window_.size(), true);
}

// Searches the window's positions from searched_ to `end` through the
// hashed index, until its work outgrows the text.
void NameSearch::search_hashed(std::size_t end, bool text_ended) {
  const std::string_view text(window_);
  // Fewer names to look for: a narrower index, once enough text has passed
  // to repay building it again.
  if (2 * missing_ <= hashed_->names() && text_since_index_ >= kTextPerRebuild * hashed_->names()) {
    hashed_ = std::make_unique<HashedIndex>(names_, is_found_);
    text_since_index_ = 0;
  }
  text_since_index_ += end - searched_;
  hashed_text_ += end - searched_;
  const std::uint64_t budget =
      hashed_text_ >= kLongText ? hashed_text_ / 2 : kHashedWorkPerByte * (hashed_text_ + names_.size());
  for (std::size_t position = searched_; missing_ > 0; ++position) {
    position = hashed_->next_start(text, position, end);
    if (position == end) break;
    hashed_work_ += hashed_->look_at(text, position, [&](std::size_t name) {
      if (is_found_[name]) return;
      is_found_[name] = true;
      --missing_;
      std::size_t from = position > reach_ ? position - reach_ : 0;
      found_(name, text.substr(from, position - from));
    });
    if (hashed_work_ > budget) {
      searched_ = position + 1;
      hand_over_to_automaton();
      return;
    }
  }
  searched_ = end;
  if (text_ended) return;
  // Keep the unsearched bytes and the bytes in front of them.
  std::size_t keep_from = searched_ > reach_ ? searched_ - reach_ : 0;
  window_.erase(0, keep_from);
  window_offset_ += keep_from;
  searched_ -= keep_from;
}

// The positions before searched_ are searched: the automaton goes on from
// there, its state found from the bytes in front.
void NameSearch::hand_over_to_automaton() {
  std::string rest = window_.substr(searched_);
  std::size_t keep = std::min(searched_, longest_ + reach_);
  tail_ = window_.substr(searched_ - keep, keep);
  text_length_ = window_offset_ + searched_;
  hashed_.reset();
  std::vector<std::string_view>().swap(names_);
  std::string().swap(window_);
  if (complete()) return;
  rebuild();
  // The automaton needs no end of text: it reports names where they end.
  search_with_automaton(rest);
}

NameSearch::~NameSearch() = default;

// Builds the automaton over the names still missing, and finds its state
// by reading the end of the text seen so far: an occurrence that ends
// there was found before, so none is reported again.
void NameSearch::rebuild() {
  std::vector<std::uint32_t> ids;
  ids.reserve(missing_);
  longest_ = 0;
  for (std::size_t i = 0; i < is_found_.size(); ++i) {
    if (is_found_[i]) continue;
    ids.push_back(static_cast<std::uint32_t>(i));
    longest_ = std::max(longest_, name_of_(i).size());
  }
  automaton_.reset();
  automaton_ = std::make_unique<Automaton>(ids, name_of_);
  state_ = kRoot;
  for (char byte : tail_) state_ = automaton_->step(state_, static_cast<unsigned char>(byte));
  text_since_build_ = 0;
}

void NameSearch::add_text(std::string_view piece) {
  if (complete() || piece.empty()) return;
  if (hashed_) {
    window_.append(piece.data(), piece.size());
    // Search every position whose longest window is whole.
    if (window_.size() >= searched_ + longest_) search_hashed(window_.size() - longest_ + 1, false);
    return;
  }
  search_with_automaton(piece);
}

void NameSearch::search_with_automaton(std::string_view piece) {
  if (complete() || piece.empty()) return;
  if (2 * missing_ <= automaton_->names() && text_since_build_ >= kTextPerRebuild * automaton_->names()) {
    rebuild();
  }
  text_since_build_ += piece.size();
  const std::size_t size = piece.size();
  std::uint32_t state = state_;
  for (std::size_t i = 0; i < size && !complete();) {
    i = state < automaton_->dense_rows() ? search_in_rows(piece, i, state) : search_in_trie(piece, i, state);
  }
  state_ = state;
  // Keep the end of the text for the next piece.
  std::size_t keep = longest_ + reach_;
  if (size >= keep) {
    tail_.assign(piece.data() + size - keep, keep);
  } else {
    tail_.append(piece.data(), size);
    if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
  }
  text_length_ += size;
}

// Searches from byte `i` on in the states that have rows: one look-up a
// byte, and the filter where no name has begun. Returns where it stopped:
// at the piece's end, once every name is found, or where `state` has no row.
std::size_t NameSearch::search_in_rows(std::string_view piece, std::size_t i, std::uint32_t& state) {
  using Rows = Automaton;
  Automaton& automaton = *automaton_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  const std::uint16_t* class_of = automaton.class_of();
  std::uint32_t* table = automaton.dense_table();
  std::uint32_t row = state * automaton.stride();
  for (; i < size; ++i) {
    if (row == 0) {
      // The usual text: no name starts here, and the next byte shows it.
      i = automaton.next_start(bytes, i, size);
    }
    std::uint32_t& entry = table[row + class_of[bytes[i]]];
    if ((entry & Rows::kFlags) == 0) {
      row = entry;
      continue;
    }
    std::uint32_t next = automaton.state_of(entry);
    if ((entry & Rows::kMayReport) != 0) {
      if (automaton.reports(next)) found_at(next, text_length_ + i, piece);
      entry &= ~Rows::kMayReport;  // nothing is ever left to report there
      if (complete()) {
        state = next;
        return size;
      }
    }
    if ((entry & Rows::kLeavesRows) != 0) {
      state = next;
      return i + 1;
    }
    row = entry & ~Rows::kFlags;
  }
  state = row / automaton.stride();
  return i;
}

// Searches from byte `i` on in the deep states that have no row, through
// the trie and its failure links. Returns where it stopped: at
// the piece's end, once every name is found, or back in a state with a row.
std::size_t NameSearch::search_in_trie(std::string_view piece, std::size_t i, std::uint32_t& state) {
  const Automaton& automaton = *automaton_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  for (; i < size; ++i) {
    state = automaton.step(state, bytes[i]);
    if (automaton.reports(state)) {
      found_at(state, text_length_ + i, piece);
      if (complete()) return size;
    }
    if (state < automaton.dense_rows()) return i + 1;
  }
  return i;
}

// Reports every name not yet found that ends at the text's byte `end`.
void NameSearch::found_at(std::uint32_t node, std::uint64_t end, std::string_view piece) {
  automaton_->report(node, [&](std::uint32_t name) {
    if (is_found_[name]) return;
    is_found_[name] = true;
    --missing_;
    std::uint64_t start = end + 1 - name_of_(name).size();
    std::uint64_t from = start > reach_ ? start - reach_ : 0;
    in_front_.clear();
    for (std::uint64_t offset = from; offset < start; ++offset)
      in_front_ += static_cast<char>(byte_at(offset, piece));
    found_(name, in_front_);
  });
}

unsigned char NameSearch::byte_at(std::uint64_t offset, std::string_view piece) const {
  if (offset >= text_length_)
    return static_cast<unsigned char>(piece[static_cast<std::size_t>(offset - text_length_)]);
  return static_cast<unsigned char>(tail_[tail_.size() - static_cast<std::size_t>(text_length_ - offset)]);
}

}  // namespace selection
