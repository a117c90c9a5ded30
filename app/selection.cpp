/*
 * Passes the selection file through a SelectionIndex in 64 KiB pieces and holds the rule that
 * reads a name's switches from the characters in front of its first occurrence. Every failed open,
 * read or close clears the index, so every name keeps both lines.
 */
#include "app/selection.h"

#include <vector>

#include "app/selection_index.h"
#include "platform/platform.h"

namespace app {

namespace {
constexpr std::size_t kFirstSwitchDistance = 5;
constexpr std::size_t kSecondSwitchDistance = 3;
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

// With "0x0abc" and the name "abc" at position 3, distance 3 reads text[0], '0', so the second
// line is off; distance 5 is before the start, so the first stays on.
bool switch_is_off(std::string_view text, std::size_t position, std::size_t distance) {
  return position >= distance && text[position - distance] == '0';
}
}  // namespace

SelectionLoad load_selection(const char* name, SelectionIndex& index) {
  platform::File file;
  switch (file.open_for_reading(name)) {
    case platform::OpenResult::kOpened:
      break;
    case platform::OpenResult::kNotThere:
      index.clear();
      return SelectionLoad::kAbsent;
    case platform::OpenResult::kFailed:
      index.clear();
      return SelectionLoad::kUnreadable;
  }
  std::vector<char> piece(kPieceSize);
  // Once every name has been found, no further text can change a switch, so the rest of the file
  // is not read.
  while (!index.complete()) {
    long long got = file.read(piece.data(), piece.size());
    if (got < 0) {
      index.clear();
      return SelectionLoad::kUnreadable;
    }
    std::string_view text(piece.data(), static_cast<std::size_t>(got));
    // Nothing after the first zero byte is ever searched.
    std::size_t zero = text.find('\0');
    index.add_text(text.substr(0, zero));
    // A read comes back short only at the end of the file.
    if (zero != std::string_view::npos || text.size() < piece.size()) break;
  }
  // Needed after the last add_text: it searches the positions near the end that no whole longest
  // window covered.
  index.end_text();
  // A failed close still makes the whole load unreadable, even after all the text was passed.
  if (!file.close()) {
    index.clear();
    return SelectionLoad::kUnreadable;
  }
  return SelectionLoad::kLoaded;
}

BlockSwitches switches_at(std::string_view text, std::size_t position) {
  BlockSwitches switches;
  // A name that never occurs keeps both lines.
  if (position == std::string_view::npos) return switches;
  switches.first = !switch_is_off(text, position, kFirstSwitchDistance);
  switches.second = !switch_is_off(text, position, kSecondSwitchDistance);
  return switches;
}

BlockSwitches look_up_switches(std::string_view text, std::string_view name) {
  return switches_at(text, text.find(name));
}

}  // namespace app
