#include "selection/selection.h"

#include <vector>

#include "platform/platform.h"
#include "selection/selection_text.h"

namespace selection {

namespace {

// The selection file is read in pieces of this size: memory does not
// follow the file's size, and a piece is large enough that the calls to
// read it cost nothing beside the search.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

bool switch_is_off(std::string_view text, std::size_t position, std::size_t distance) {
  return position >= distance && text[position - distance] == '0';
}

}  // namespace

BlockSwitches switches_at(std::string_view text, std::size_t position) {
  BlockSwitches switches;
  if (position == std::string_view::npos) return switches;
  switches.first = !switch_is_off(text, position, kFirstSwitchDistance);
  switches.second = !switch_is_off(text, position, kSecondSwitchDistance);
  return switches;
}

BlockSwitches look_up_switches(std::string_view text, std::string_view name) {
  return switches_at(text, text.find(name));
}

Load Selection::load(const char* file_name, std::size_t count, std::size_t most_spellings,
                     SpellingOf spelling_of) {
  switches_.clear();
  platform::File file;
  switch (file.open_for_reading(file_name)) {
    case platform::OpenResult::kOpened:
      break;
    case platform::OpenResult::kNotThere:
      return Load::kAbsent;
    // Denied to this user, or held by another program: the shop's
    // switches are there, and a table without them would bring back
    // every line they leave out.
    case platform::OpenResult::kRefused:
    case platform::OpenResult::kFailed:
      return Load::kUnreadable;
  }
  SelectionText text(count, most_spellings, spelling_of);
  std::vector<char> piece(kPieceSize);
  for (;;) {
    long long got = file.read(piece.data(), piece.size());
    if (got < 0) return Load::kUnreadable;
    bool more = text.add(std::string_view(piece.data(), static_cast<std::size_t>(got)));
    // A read comes back short only at the end of the file.
    if (!more || static_cast<std::size_t>(got) < piece.size()) break;
  }
  text.finish();
  if (!file.close()) return Load::kUnreadable;
  switches_ = text.take_switches();
  return Load::kLoaded;
}

}  // namespace selection
