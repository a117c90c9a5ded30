// The text of a selection file as the file holds it, searched for the
// spellings of a directory's entries: in the ANSI code page or UTF-8 byte
// for byte, or, after a UTF-16 byte-order mark, as its UTF-8; ending at its
// first zero character.
#ifndef KALVERO_SELECTION_SELECTION_TEXT_H
#define KALVERO_SELECTION_SELECTION_TEXT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/code_pages.h"
#include "selection/name_search.h"
#include "selection/selection.h"

namespace selection {

class SelectionText {
 public:
  // The k-th exact spelling (from 0) of the i-th entry's name; empty once
  // there is none more. An entry without a spelling is never found.
  using SpellingOf = std::function<std::string_view(std::size_t entry, std::size_t k)>;

  SelectionText(std::size_t count, SpellingOf spelling_of,
                NameSearch::Start start = NameSearch::Start::kHashedIndex);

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
  void search(std::string_view bytes);
  void found(std::size_t spelling, std::uint64_t start, std::string_view in_front);

  SpellingOf spelling_of_;
  // The spellings are numbered entry by entry: the i-th entry's are
  // first_spelling_[i] to first_spelling_[i + 1].
  std::vector<std::uint32_t> first_spelling_;
  std::vector<std::uint32_t> entry_of_;
  std::vector<std::uint64_t> first_start_;  // of each entry's first occurrence
  std::vector<BlockSwitches> switches_;
  std::unique_ptr<NameSearch> search_;

  std::string head_;  // the first bytes, until a byte-order mark is ruled in or out
  bool head_read_ = false;
  std::optional<encoding::Utf16Decoder> utf16_;
  std::string utf8_;  // a piece of UTF-16 text as UTF-8
  bool ended_ = false;
};

}  // namespace selection

#endif  // KALVERO_SELECTION_SELECTION_TEXT_H
