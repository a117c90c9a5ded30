/*
 * Turns a directory listing into table lines. A HeadReader reads each entry's head,
 * settings::recognise decides whether it is a settings file, and the selection's switches for that
 * index pick which of its two block lines write_line formats and writes.
 */
#include "app/scan.h"

#include "settings/settings_file.h"
#include "settings/table_line.h"

namespace app {

namespace {

void write_line(table::TableWriter& table, const settings::Image& image, settings::Block block) {
  settings::Line line = settings::format_table_line(image, block);
  table.write(std::string_view(line.data(), line.size()));
}

}  // namespace

std::size_t write_table_lines(const platform::Listing& entries, const selection::Selection& selection,
                              table::TableWriter& table) {
  platform::HeadReader heads(entries, settings::kImageSize, platform::threads_for_reading(entries.size()));
  settings::Image image;
  std::size_t unread = kAllRead;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The run has failed; the rest would be lost too, so nothing more is read.
    if (table.failed()) break;
    // Called once per index, before any skip, so the head always belongs to entry i and the
    // selection's switches(i) match it.
    const platform::Head& head = heads.next();
    // Only the first failed index is kept: failures at entries 3 and 7 return 3.
    if (head.result == platform::OpenResult::kFailed && unread == kAllRead) unread = i;
    if (head.result != platform::OpenResult::kOpened || !settings::recognise(head.bytes, head.size, image)) {
      continue;
    }
    selection::BlockSwitches switches = selection.switches(i);
    if (switches.first) write_line(table, image, settings::Block::kFirst);
    if (switches.second) write_line(table, image, settings::Block::kSecond);
  }
  return unread;
}

}  // namespace app
