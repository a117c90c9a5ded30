// The selection text passed once, piece by piece, through an index of all of
// a directory's names: looking a name up costs the same however long the
// text is, and the text is never held whole.
#ifndef KALVERO_APP_SELECTION_INDEX_H
#define KALVERO_APP_SELECTION_INDEX_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/selection.h"

namespace app {

// Gives for every name exactly what look_up_switches() gives on the whole
// text: the switches of the name's first occurrence as a plain substring.
class SelectionIndex {
 public:
  using NameOf = std::function<std::string_view(std::size_t)>;

  // Indexes `count` names; name_of(i) gives the i-th, and must go on giving
  // it for as long as the index is fed. Until text is added, every name
  // keeps both lines.
  SelectionIndex(std::size_t count, NameOf name_of);
  ~SelectionIndex();
  SelectionIndex(const SelectionIndex&) = delete;
  SelectionIndex& operator=(const SelectionIndex&) = delete;

  // Passes the next piece of the text through the index. Pieces may be of
  // any size; a name may straddle any number of them.
  void add_text(std::string_view piece);
  // Ends the text: the names that start in its last bytes are looked at.
  void end_text();
  // True once every name has been found: no further text can change a
  // switch.
  bool complete() const { return missing_ == 0; }
  // Forgets all text: every name keeps both lines again.
  void clear();

  // The switches of the i-th name.
  BlockSwitches switches(std::size_t name_index) const { return switches_[name_index]; }

 private:
  class NameTable;
  class Filters;

  void search(std::size_t end, bool text_ended);
  void look_at(std::string_view text, std::size_t position);
  void found_at(std::size_t name, std::string_view text, std::size_t position);

  NameOf name_of_;
  std::size_t longest_ = 0;
  std::vector<unsigned char> has_length_;  // bytes, not bits: read at every step
  std::unique_ptr<NameTable> table_;
  std::unique_ptr<Filters> filters_;  // over the names still missing
  std::vector<BlockSwitches> switches_;
  std::vector<bool> found_;
  std::size_t missing_ = 0;
  std::uint64_t text_since_filters_ = 0;
  // The end of the text seen so far: the bytes not searched yet, after the
  // five bytes in front of them that hold the switches of a name found at
  // their start (fewer only at the text's start).
  std::string window_;
  std::size_t searched_ = 0;  // how many of the window's bytes are searched
};

}  // namespace app

#endif  // KALVERO_APP_SELECTION_INDEX_H
