// The text of a selection file as the file holds it, searched for the
// spellings of a directory's entries: in the ANSI code page or UTF-8 byte
// for byte, or, after a UTF-16 byte-order mark, as its UTF-8; ending at its
// first zero character.
#ifndef KALVERO_SELECTION_SELECTION_TEXT_H
#define KALVERO_SELECTION_SELECTION_TEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/code_pages.h"
#include "selection/bits.h"
#include "selection/name_search.h"
#include "selection/selection.h"

namespace selection {

class SelectionText {
 public:
  // The k-th exact spelling of the i-th entry's name, k below the most an
  // entry has; empty where it has no such one. An entry without a spelling
  // is never found.
  using SpellingOf = Selection::SpellingOf;

  SelectionText(std::size_t count, std::size_t most_spellings, SpellingOf spelling_of,
                NameSearch::Start start = NameSearch::Start::kFastest);
  ~SelectionText();
  SelectionText(const SelectionText&) = delete;
  SelectionText& operator=(const SelectionText&) = delete;

  // Searches the next piece of the file's bytes; pieces may be of any size.
  // False once no further byte can matter: the text has ended at its first
  // zero character, or every spelling has been found.
  bool add(std::string_view bytes);
  // Ends the text: what is left of it is searched.
  void finish();
  // The switches of every entry: those of the first occurrence of any of
  // its spellings (both lines on where none occurs).
  std::vector<BlockSwitches> take_switches() { return std::move(switches_); }

 private:
  // Spelling i is the k-th of entry i >> spelling_bits_, k its low bits: a
  // shift, not a division, as a run asks for names some 190,000 times at
  // 25,000 entries. Where an entry has fewer spellings than that power of
  // two, the indices past them are empty.
  std::string_view spelling(std::size_t i) const {
    const std::size_t k = i & ((std::size_t{1} << spelling_bits_) - 1);
    return k < most_spellings_ ? spelling_of_(i >> spelling_bits_, k) : std::string_view();
  }
  void start_search(bool every_spelling);
  void search(std::string_view bytes);
  void search_bytes(std::string_view text);
  void found(std::size_t spelling, std::uint64_t start, std::string_view in_front);

  // What the search asks and tells, as the text stands: the spellings
  // looked for (the others are empty), and each one found.
  struct LookedFor {
    const SelectionText* text;
    std::string_view operator()(std::size_t i) const {
      bool looked_for = text->every_spelling_ ? !text->found_[i] : text->in_utf8_[i];
      return looked_for ? text->spelling(i) : std::string_view();
    }
  };
  struct Report {
    SelectionText* text;
    void operator()(std::size_t i, std::uint64_t start, std::string_view in_front) const {
      text->found(i, start, in_front);
    }
  };

  SpellingOf spelling_of_;
  LookedFor looked_for_{this};
  Report report_{this};
  std::size_t most_spellings_;
  unsigned spelling_bits_ = 0;
  NameSearch::Start start_;
  // Of every spelling (see spelling()): whether it may stand
  // in a UTF-8 text; the others (a name in code page 1251, say) are looked
  // for only once the text turns out not to be UTF-8. Whether it is found
  // (an empty one is, from the start).
  Bits in_utf8_;
  Bits found_;
  bool some_not_in_utf8_ = false;
  std::size_t longest_ = 0;
  std::vector<std::uint64_t> first_start_;  // of each entry's first occurrence
  std::vector<BlockSwitches> switches_;
  // The search, built at the text's first bytes: at first of the spellings
  // that UTF-8 holds; of all that are not found yet once the text is not
  // UTF-8, from the text's offset `search_offset_` on.
  std::unique_ptr<NameSearch> search_;
  bool every_spelling_ = false;
  std::uint64_t search_offset_ = 0;

  std::string head_;  // the first bytes, until a byte-order mark is ruled in or out
  bool head_read_ = false;
  std::optional<encoding::Utf16Decoder> utf16_;
  std::string utf8_;  // a piece of UTF-16 text as UTF-8
  // While the text is UTF-8: its last bytes, from which the other search
  // starts once it is not, and its length.
  encoding::Utf8Check utf8_check_;
  std::string tail_;
  std::uint64_t text_length_ = 0;
  bool ended_ = false;
};

}  // namespace selection

#endif  // KALVERO_SELECTION_SELECTION_TEXT_H
