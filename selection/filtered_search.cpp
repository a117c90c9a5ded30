// The name search through the suffix filter: each piece is searched whole,
// behind the bytes of the text before it that a name ending in it may
// start with, and those of its switches.
#include <algorithm>
#include <memory>

#include "selection/automaton.h"
#include "selection/name_search.h"

namespace selection {

namespace {
// Keys looked at and look-ups the filter may make, a byte of text and
// name, before the automaton takes over: on the usual text it looks at one
// or two keys a line.
constexpr std::uint64_t kFilterWorkPerByte = 8;
// Once the filter has searched this much text (anew after each change),
// it looks at how many positions it lets through. More than one in 64
// bytes: it looks at two more of the names' last bytes, then at eight,
// from four, the fastest; once it has tried them all, it goes back to the
// fewest that let through nearly as few, and stays. Once it looks at all
// it can, the automaton costs less and takes over where more than one key
// in 16 bytes is looked at (a key, with the block around it, costs what
// a dozen bytes cost the automaton: lines that end as the names do, a key
// looked at for each length of the keys of the names that end alike), or
// where more than one in 32 is looked up among the names (lines that end
// as the names do in all of their keys, other units behind another
// prefix). More than one key in 8 bytes at once: looking at more bytes
// would not pass few enough, and the automaton takes over at once. (At
// 25,000 names, lines of Russian names look at one key in 22 bytes and the
// filter takes 0.8 of the automaton's time; lines of Latin names, of two
// and three key lengths, one in 11, and the automaton is a little faster.)
constexpr std::uint64_t kLongText = std::uint64_t{2} << 20;
constexpr std::uint64_t kBytesPerPassToWiden = 64;
constexpr std::uint64_t kBytesPerKey = 16;
constexpr std::uint64_t kBytesPerLookUp = 32;
constexpr std::uint64_t kBytesPerKeyAtOnce = 8;
constexpr std::size_t kWidthStep = 2;
// A width that lets through at most a quarter more positions than the
// widest costs less than it: each two bytes more cost about a quarter
// more a block.
constexpr struct { std::uint64_t numerator, denominator; } kNearlyAsFew = {5, 4};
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

// Builds the filter again over the names still missing, looking at
// `width` of their last bytes, its counts anew. False where it cannot.
bool NameSearch::refilter(std::size_t width) {
  SuffixFilter::Names names;
  filter_.reset();
  if (!SuffixFilter::can_search(name_of_, is_found_, names)) return false;
  filter_ = std::make_unique<SuffixFilter>(name_of_, is_found_, names, width);
  filter_passed_ = 0;
  filter_keys_ = 0;
  filter_looked_up_ = 0;
  filtered_text_ = 0;
  return true;
}

// Searches the names that end in the window from `from` on.
void NameSearch::search_filtered(std::size_t from) {
  const std::string_view text(window_);
  const SuffixFilter::Work work =
      filter_->search(text, from, text.size(), is_found_, [&](std::size_t name, std::size_t last) {
        is_found_.set(name);
        --missing_;
        std::size_t start = last + 1 - name_of_(name).size();
        std::size_t front = start > reach_ ? start - reach_ : 0;
        found_(name, window_offset_ + start, text.substr(front, start - front));
      });
  filter_passed_ += work.passed;
  filter_keys_ += work.keys;
  filter_looked_up_ += work.looked_up;
  // Keep the bytes that a name ending in the next piece, and its
  // switches, may reach back to.
  const std::size_t keep = std::min(window_.size(), longest_ + reach_);
  const bool long_text = filtered_text_ >= kLongText;
  const bool slow =
      long_text ? filter_passed_ > filtered_text_ / kBytesPerPassToWiden ||
                      filter_looked_up_ > filtered_text_ / kBytesPerLookUp
                : filter_keys_ + filter_looked_up_ > kFilterWorkPerByte * (filtered_text_ + is_found_.size());
  if (!complete() && slow) {
    const bool dense = !long_text || filter_keys_ > filtered_text_ / kBytesPerKeyAtOnce;
    const std::size_t width = filter_->width();
    bool automaton = dense || filter_keys_ > filtered_text_ / kBytesPerKey ||
                     filter_looked_up_ > filtered_text_ / kBytesPerLookUp;
    if (!dense && !filter_settled_ && width < filter_->widest()) {
      tried_[width] = Tried{filter_passed_, filtered_text_};
      automaton = !refilter(std::min(width + kWidthStep, SuffixFilter::kMostFiltered));
    } else if (!dense && !filter_settled_) {
      // Every width tried: the fewest bytes that let through nearly as
      // few positions as the most (lines that end as the names do, in
      // every byte looked at, pass at any width) cost less, unless the
      // automaton takes over.
      filter_settled_ = true;
      std::size_t fewest = width;
      for (std::size_t narrower = SuffixFilter::kFewestFiltered; narrower < width; ++narrower) {
        const Tried& tried = tried_[narrower];
        if (tried.text != 0 && kNearlyAsFew.denominator * tried.passed * filtered_text_ <=
                                   kNearlyAsFew.numerator * filter_passed_ * tried.text) {
          fewest = narrower;
          break;
        }
      }
      if (!automaton && fewest < width) automaton = !refilter(fewest);
    }
    if (automaton) {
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
