#include "app/scan.h"

#include "settings/settings_file.h"
#include "settings/table_line.h"

namespace app {

namespace {

void write_line(table::TableWriter& table, const settings::Image& image, settings::Block block) {
  settings::Line line = settings::format_table_line(image, block);
  table.write(std::string_view(line.data(), line.size()));
}

bool read_settings_entry(const platform::DirectoryEntry& entry, settings::Image& image) {
  platform::File file;
  return file.open_for_reading(entry) && settings::read_settings_file(file, image);
}

}  // namespace

bool is_directory_itself_or_parent(std::string_view name) { return name == "." || name == ".."; }

void write_table_lines(const platform::Listing& entries, const SelectionIndex& selection,
                       table::TableWriter& table) {
  settings::Image image;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (table.failed()) return;  // the run has failed; the rest would be lost too
    if (is_directory_itself_or_parent(entries[i].name())) continue;
    BlockSwitches switches = selection.switches(i);
    if (!read_settings_entry(entries[i], image)) continue;
    if (switches.first) write_line(table, image, settings::Block::kFirst);
    if (switches.second) write_line(table, image, settings::Block::kSecond);
  }
}

}  // namespace app
