// The name search through the suffix filter: each piece is searched whole,
// behind the bytes of the text before it that a name ending in it may
// start with, and those of its switches.
#include <algorithm>
#include <memory>

#include "selection/automaton.h"
#include "selection/name_search.h"

namespace selection {

namespace {
// Look-ups the filter may make, a byte of text and name, before the
// automaton takes over: on the usual text it makes one or two a line.
constexpr std::uint64_t kFilterWorkPerByte = 8;
// Once the filter has searched this much text (anew after each change),
// it looks at how many positions it lets through. More than one in 64
// bytes: it looks at two more of the names' last bytes, then at eight,
// from four, the fastest. More than one in 32 once it looks at all it
// can, or more than one in 8 at once (lines that end as the names do,
// with a great many names): the automaton costs less and takes over.
constexpr std::uint64_t kLongText = std::uint64_t{2} << 20;
constexpr std::uint64_t kBytesPerLookUpToWiden = 64;
constexpr std::uint64_t kLongTextBytesPerLookUp = 32;
constexpr std::uint64_t kBytesPerLookUpAtOnce = 8;
constexpr std::size_t kWidthStep = 2;
}  // namespace

// The hashed index has searched every start before searched_: the filter
// goes on with the names that end from there on, whose starts come later
// or were looked at (a name found is not told again).
void NameSearch::hand_over_to_filter() {
  filter_to_come_ = false;
  SuffixFilter::Names names;
  if (!SuffixFilter::can_search(name_of_, is_found_, names)) return;
  hashed_.reset();  // first, so that the two never take memory together
  filter_ = std::make_unique<SuffixFilter>(name_of_, is_found_, names, SuffixFilter::kFewestFiltered);
  search_filtered(searched_);
}

// Searches the names that end in the window from `from` on.
void NameSearch::search_filtered(std::size_t from) {
  const std::string_view text(window_);
  filter_work_ +=
      filter_->search(text, from, text.size(), is_found_, [&](std::size_t name, std::size_t last) {
        is_found_.set(name);
        --missing_;
        std::size_t start = last + 1 - name_of_(name).size();
        std::size_t front = start > reach_ ? start - reach_ : 0;
        found_(name, window_offset_ + start, text.substr(front, start - front));
      });
  // Keep the bytes that a name ending in the next piece, and its
  // switches, may reach back to.
  const std::size_t keep = std::min(window_.size(), longest_ + reach_);
  const bool long_text = filtered_text_ >= kLongText;
  const std::uint64_t budget = long_text ? filtered_text_ / kBytesPerLookUpToWiden
                                         : kFilterWorkPerByte * (filtered_text_ + is_found_.size());
  if (!complete() && filter_work_ > budget) {
    SuffixFilter::Names names;
    const bool dense = !long_text || filter_work_ > filtered_text_ / kBytesPerLookUpAtOnce;
    if (!dense && filter_->width() < filter_->widest() &&
        SuffixFilter::can_search(name_of_, is_found_, names)) {
      const std::size_t width = std::min(filter_->width() + kWidthStep, SuffixFilter::kMostFiltered);
      filter_.reset();
      filter_ = std::make_unique<SuffixFilter>(name_of_, is_found_, names, width);
      filter_work_ = 0;
      filtered_text_ = 0;
    } else if (dense || filter_work_ > filtered_text_ / kLongTextBytesPerLookUp) {
      // The automaton goes on after the whole window, its state found
      // from the bytes in front.
      tail_ = window_.substr(window_.size() - keep);
      text_length_ = window_offset_ + window_.size();
      filter_.reset();
      std::string().swap(window_);
      rebuild();
      return;
    }
  }
  window_offset_ += window_.size() - keep;
  window_.erase(0, window_.size() - keep);
}

}  // namespace selection
