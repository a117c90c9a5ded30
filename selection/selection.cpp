#include "selection/selection.h"

#include <vector>

#include "platform/platform.h"
#include "selection/name_search.h"

namespace selection {

namespace {

constexpr std::size_t kFirstSwitchDistance = 5;
constexpr std::size_t kSecondSwitchDistance = 3;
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

Load Selection::load(const char* file_name, std::size_t count, const NameOf& name_of) {
  switches_.clear();
  platform::File file;
  switch (file.open_for_reading(file_name)) {
    case platform::OpenResult::kOpened:
      break;
    case platform::OpenResult::kNotThere:
      return Load::kAbsent;
    case platform::OpenResult::kFailed:
      return Load::kUnreadable;
  }
  std::vector<BlockSwitches> switches(count);
  // A name is found with the bytes in front of it: they are the text up
  // to the name, as far as the first switch reaches.
  NameSearch search(count, name_of, kFirstSwitchDistance,
                    [&switches](std::size_t name, std::string_view in_front) {
                      switches[name] = switches_at(in_front, in_front.size());
                    });
  std::vector<char> piece(kPieceSize);
  while (!search.complete()) {
    long long got = file.read(piece.data(), piece.size());
    if (got < 0) return Load::kUnreadable;
    std::string_view text(piece.data(), static_cast<std::size_t>(got));
    // Nothing after the first zero byte is ever searched.
    std::size_t zero = text.find('\0');
    search.add_text(text.substr(0, zero));
    // A read comes back short only at the end of the file.
    if (zero != std::string_view::npos || text.size() < piece.size()) break;
  }
  search.end_text();
  if (!file.close()) return Load::kUnreadable;
  switches_ = std::move(switches);
  return Load::kLoaded;
}

}  // namespace selection
