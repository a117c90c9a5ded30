// The first occurrence of each of a set of names in a text that arrives in
// pieces, found in one pass whatever the names and the text. The usual text
// goes through a hashed index of the names, which costs little to build;
// a long one, where the processor has SSSE3, then through a filter on the
// names' last bytes (suffix_filter.h), which lets near misses pass sixteen
// positions at a time. The search counts each one's work, and once a text
// makes it slow (near misses of every length, names within names, lines
// that all end as names do) hands the rest of the text to an Aho-Corasick
// automaton over the names not found yet, which costs one transition a
// byte whatever comes.
#ifndef KALVERO_SELECTION_NAME_SEARCH_H
#define KALVERO_SELECTION_NAME_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "selection/bits.h"
#include "selection/function_ref.h"
#include "selection/hashed_index.h"
#include "selection/suffix_filter.h"

namespace selection {

class Automaton;

class NameSearch {
 public:
  // The i-th name; asked for while the index or the automaton is built
  // (at the start, and again over fewer names as they are found), and by
  // the index where a window's hash matches a name's; never per byte.
  using NameOf = FunctionRef<std::string_view(std::size_t)>;
  // Told once per name, at its first occurrence, with the offset in the
  // text where it starts and the `reach` bytes of the text in front of it
  // (fewer only at the text's start). The hashed index tells the names a
  // stretch of text at a time, in the order of the names; the automaton in
  // the order of their ends.
  using Found = FunctionRef<void(std::size_t name, std::uint64_t start, std::string_view in_front)>;

  // Where the search begins: with the hashed index, which costs little to
  // build, then, once a long text repays building it, with the suffix
  // filter where the processor and the names allow; each hands over to
  // the automaton once a text makes it slow. Or with the hashed index, the
  // filter or the automaton alone from the first byte, which tests use to
  // check them on every text.
  enum class Start { kFastest, kHashedIndex, kSuffixFilter, kAutomaton };

  // An empty name occurs nowhere. What `name_of` and `found` call must
  // outlive the search.
  NameSearch(std::size_t count, NameOf name_of, std::size_t reach, Found found,
             Start start = Start::kFastest);
  ~NameSearch();
  NameSearch(const NameSearch&) = delete;
  NameSearch& operator=(const NameSearch&) = delete;

  // Searches the next piece of the text. Pieces may be of any size; a name
  // may straddle any number of them.
  void add_text(std::string_view piece);
  // Ends the text: the names that start in its last bytes are looked at.
  void end_text();
  // True once every name has been found: no further text can matter.
  bool complete() const { return missing_ == 0; }

  // The way the text is searched now, for tests and measurements.
  enum class Path { kHashedIndex, kSuffixFilter, kAutomaton, kDone };
  Path path() const {
    if (complete()) return Path::kDone;
    if (filter_) return Path::kSuffixFilter;
    return hashed_ ? Path::kHashedIndex : Path::kAutomaton;
  }

 private:
  // Bytes of text per name that must pass before the automaton is built
  // again over the names still missing: a short text does not repay it, a
  // long one does, and the building stays a fraction of the text's cost.
  static constexpr std::uint64_t kTextPerRebuild = 16;
  // The automaton's rows of full transitions: 2 MiB at first, which costs
  // little to fill. On a long text of lines like a shop's names each step
  // out of the rows costs the search a slow step, and such a text walks a
  // dozen bytes deep into the names: once 8 MiB of text have passed, the
  // automaton is built again with up to 12 MiB of rows, which for the
  // 25,000 names of a large shop hold every state to that depth. More no
  // longer pays. The run holds some 32 bytes for each name looked for
  // beside the automaton (the listing's entry, the selection's records):
  // the rows give way to these as to the nodes, so that the run stays
  // within 32 MiB with 250,000 names.
  static constexpr std::size_t kRowBytes = std::size_t{2} << 20;
  static constexpr std::size_t kWideRowBytes = std::size_t{12} << 20;
  static constexpr std::uint64_t kTextForWideRows = std::uint64_t{8} << 20;
  static constexpr std::size_t kHeldBytesPerName = 32;

  // The hashed index (name_search.cpp).
  void search_hashed(std::size_t end, bool text_ended);
  void check_candidates(std::string_view text);
  void hand_over_to_automaton();

  // The suffix filter (filtered_search.cpp).
  void hand_over_to_filter();
  bool refilter(std::size_t width);
  void search_filtered(std::size_t from);

  // The automaton (automaton_search.cpp).
  struct Stream;
  void rebuild();
  void search_with_automaton(std::string_view piece);
  std::size_t search_in_streams(std::string_view piece, std::uint32_t& state);
  void step_alone(std::string_view piece, std::size_t i, Stream& stream, std::uint32_t& row);
  void stop(Stream& stream, std::size_t i, std::uint32_t state, std::uint32_t& row);
  void search_serially(std::string_view piece, std::size_t i, std::size_t end, std::uint32_t& state);
  std::size_t search_in_rows(std::string_view piece, std::size_t i, std::size_t end, std::uint32_t& state);
  std::size_t search_in_trie(std::string_view piece, std::size_t i, std::size_t end, std::uint32_t& state);
  void report_entry(std::uint32_t& entry, std::size_t i, std::string_view piece);
  void found_at(std::uint32_t node, std::uint64_t end, std::string_view piece);
  unsigned char byte_at(std::uint64_t offset, std::string_view piece) const;

  NameOf name_of_;
  std::size_t reach_;
  Found found_;
  Bits is_found_;
  std::size_t missing_ = 0;
  std::size_t longest_ = 0;
  // The hashed index, while it is fast, with the text seen but not yet
  // searched (and the bytes in front of it).
  std::unique_ptr<HashedIndex> hashed_;
  std::string window_;
  std::size_t searched_ = 0;
  std::uint64_t window_offset_ = 0;  // the text's offset of window_[0]
  std::uint64_t hashed_work_ = 0;
  std::uint64_t hashed_text_ = 0;
  std::uint64_t text_since_index_ = 0;
  // The names that the index says may start at a position of the window,
  // not yet compared with its bytes. They are compared a stretch of text
  // at a time, in the order of the names: the names and the records of
  // those found are then read in the order they lie in memory, where one
  // at a time, in the order of the text, each was a step out of the
  // caches.
  struct Candidate {
    std::uint32_t name;
    std::size_t position;
  };
  std::vector<Candidate> candidates_;
  std::vector<Candidate> in_order_;
  // The suffix filter, while it is fast; it shares the window, which then
  // holds the bytes that names ending in the next piece may start with.
  std::unique_ptr<SuffixFilter> filter_;
  bool filter_to_come_ = false;  // once the hashed index has searched a long text
  std::uint64_t filter_passed_ = 0;
  std::uint64_t filter_keys_ = 0;
  std::uint64_t filter_looked_up_ = 0;
  std::uint64_t filtered_text_ = 0;
  // The positions each width of the filter let through in how much
  // text, once it has given way to a wider one.
  struct Tried {
    std::uint64_t passed = 0;
    std::uint64_t text = 0;
  };
  Tried tried_[SuffixFilter::kMostFiltered + 1];
  bool filter_settled_ = false;  // at the width that pays

  std::unique_ptr<Automaton> automaton_;
  std::size_t row_bytes_ = kRowBytes;  // what the next automaton's rows may take
  std::uint32_t state_ = 0;
  // Text passed since the automaton was built, to decide when building it
  // again over fewer names repays itself.
  std::uint64_t text_since_build_ = 0;
  // The text's length so far, and its last bytes (the longest name and
  // the reach): a name found at a piece's start takes its bytes in front
  // from here, and a rebuilt automaton finds its state by reading them.
  std::uint64_t text_length_ = 0;
  std::string tail_;
  std::string in_front_;  // kept, so that a name found costs no allocation
};

}  // namespace selection

#endif  // KALVERO_SELECTION_NAME_SEARCH_H
