#include "selection/name_search.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "selection/automaton.h"

namespace selection {

namespace {

// Bytes of text per name that must pass before the hashed index is built
// again over the names still missing. A shop's own selection file, a line
// of some twenty bytes for each of its units, ends before a narrower index
// would repay building it, and a longer text is searched at some thirty
// instructions a byte, so that each building is a small part of its cost.
constexpr std::uint64_t kTextPerIndexRebuild = 32;
// Windows the hashed index may look at, a byte of text and name, before the
// automaton takes over: the usual text costs the index one or two.
constexpr std::uint64_t kHashedWorkPerByte = 8;
// A text this long repays building the automaton even where the index
// looks at only one window every other byte: the automaton is then faster.
// Its building is paid first, as the index's work a name: a big shop's
// selection file, a line for each unit, ends before the building would
// have paid.
constexpr std::uint64_t kLongText = std::uint64_t{4} << 20;
// A text this long, and this long for each name, repays building the
// suffix filter: a shop's own selection file, a line for each of its
// units, never does.
constexpr std::uint64_t kTextBeforeFilter = std::uint64_t{1} << 20;
constexpr std::uint64_t kTextPerNameBeforeFilter = 64;
// Candidates compared at once, at most: a stretch of a shop's own
// selection file, and little memory whatever the text.
constexpr std::size_t kMostCandidates = std::size_t{1} << 12;
// The stretches of consecutive names that candidates are put in order by:
// some 25 names each at 25,000, whose records lie in a few cache lines.
constexpr std::size_t kNameStretches = 1024;
}  // namespace

NameSearch::NameSearch(std::size_t count, NameOf name_of, std::size_t reach, Found found, Start start)
    : name_of_(name_of), reach_(reach), found_(found), is_found_(count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (name_of_(i).empty()) {
      is_found_.set(i);
    } else {
      ++missing_;
    }
  }
  if (start == Start::kAutomaton) {
    if (!complete()) rebuild();
    return;
  }
  SuffixFilter::Names names;
  if (start == Start::kSuffixFilter && SuffixFilter::can_search(name_of_, is_found_, names))
    filter_ = std::make_unique<SuffixFilter>(name_of_, is_found_, names, SuffixFilter::kFewestFiltered);
  if (filter_) {
    longest_ = filter_->longest();
    return;
  }
  filter_to_come_ = start == Start::kFastest;
  hashed_ = std::make_unique<HashedIndex>(name_of_, is_found_);
  longest_ = hashed_->longest();
}

NameSearch::~NameSearch() = default;

void NameSearch::end_text() {
  if (hashed_ && !complete()) search_hashed(window_.size(), true);
}

// Searches the window's positions from searched_ to `end` through the
// hashed index, until its work outgrows the text.
void NameSearch::search_hashed(std::size_t end, bool text_ended) {
  const std::string_view text(window_);
  // Fewer names to look for: a narrower index, once enough text has passed
  // to repay building it again.
  if (2 * missing_ <= hashed_->names() && text_since_index_ >= kTextPerIndexRebuild * hashed_->names()) {
    hashed_ = std::make_unique<HashedIndex>(name_of_, is_found_);
    text_since_index_ = 0;
  }
  text_since_index_ += end - searched_;
  hashed_text_ += end - searched_;
  const std::uint64_t budget = hashed_text_ >= kLongText
                                   ? hashed_text_ / 2 + kHashedWorkPerByte * is_found_.size()
                                   : kHashedWorkPerByte * (hashed_text_ + is_found_.size());
  for (std::size_t position = searched_; missing_ > 0; ++position) {
    position = hashed_->next_start(text, position, end);
    if (position == end) break;
    hashed_work_ += hashed_->look_at(text, position, [&](std::size_t name) {
      if (!is_found_[name]) candidates_.push_back(Candidate{static_cast<std::uint32_t>(name), position});
    });
    if (candidates_.size() >= kMostCandidates) check_candidates(text);
    if (hashed_work_ > budget) {
      check_candidates(text);
      searched_ = position + 1;
      hand_over_to_automaton();
      return;
    }
  }
  check_candidates(text);
  searched_ = end;
  if (text_ended) return;
  // Keep the unsearched bytes and the bytes in front of them.
  std::size_t keep_from = searched_ > reach_ ? searched_ - reach_ : 0;
  window_.erase(0, keep_from);
  window_offset_ += keep_from;
  searched_ -= keep_from;
}

// The candidates are taken in the order of stretches of consecutive names
// (a stable counting sort by a name's high bits), so that each name's stay
// in the order of their positions: the first one whose bytes stand there
// is its first occurrence, as every candidate before them was compared
// before.
void NameSearch::check_candidates(std::string_view text) {
  if (candidates_.empty()) return;
  unsigned shift = 0;
  while ((is_found_.size() - 1) >> shift >= kNameStretches) ++shift;
  std::size_t starts[kNameStretches + 1] = {};
  for (const Candidate& candidate : candidates_) ++starts[(candidate.name >> shift) + 1];
  for (std::size_t stretch = 1; stretch <= kNameStretches; ++stretch) starts[stretch] += starts[stretch - 1];
  in_order_.resize(candidates_.size());
  for (const Candidate& candidate : candidates_) in_order_[starts[candidate.name >> shift]++] = candidate;
  candidates_.clear();
  for (const Candidate& candidate : in_order_) {
    if (is_found_[candidate.name]) continue;
    const std::string_view name = name_of_(candidate.name);
    if (text.substr(candidate.position, name.size()) != name) continue;
    is_found_.set(candidate.name);
    --missing_;
    const std::size_t from = candidate.position > reach_ ? candidate.position - reach_ : 0;
    found_(candidate.name, window_offset_ + candidate.position, text.substr(from, candidate.position - from));
  }
}

// The positions before searched_ are searched: the automaton goes on from
// there, its state found from the bytes in front.
void NameSearch::hand_over_to_automaton() {
  std::string rest = window_.substr(searched_);
  std::size_t keep = std::min(searched_, longest_ + reach_);
  tail_ = window_.substr(searched_ - keep, keep);
  text_length_ = window_offset_ + searched_;
  hashed_.reset();
  std::string().swap(window_);
  if (complete()) return;
  rebuild();
  // The automaton needs no end of text: it reports names where they end.
  search_with_automaton(rest);
}

void NameSearch::add_text(std::string_view piece) {
  if (complete() || piece.empty()) return;
  if (filter_) {
    const std::size_t from = window_.size();
    window_.append(piece.data(), piece.size());
    filtered_text_ += piece.size();
    search_filtered(from);
    return;
  }
  if (hashed_) {
    window_.append(piece.data(), piece.size());
    // Search every position whose longest window is whole.
    if (window_.size() >= searched_ + longest_) search_hashed(window_.size() - longest_ + 1, false);
    if (hashed_ && filter_to_come_ && hashed_text_ >= kTextBeforeFilter &&
        hashed_text_ >= kTextPerNameBeforeFilter * is_found_.size() && !complete())
      hand_over_to_filter();
    return;
  }
  search_with_automaton(piece);
}

}  // namespace selection
