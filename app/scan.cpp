#include "app/scan.h"

#include "settings/settings_file.h"
#include "settings/table_line.h"

namespace app {

namespace {

void write_line(table::TableWriter& table, const settings::Image& image, settings::Block block) {
  settings::Line line = settings::format_table_line(image, block);
  table.write(std::string_view(line.data(), line.size()));
}

// Reads an entry's start: a settings file, any other file (or nothing to
// read at all), or a failure of the disk or the share.
settings::Candidate read_entry(const platform::DirectoryEntry& entry, settings::Image& image) {
  platform::File file;
  switch (file.open_for_reading(entry)) {
    case platform::OpenResult::kOpened:
      break;
    case platform::OpenResult::kNotThere:
      return settings::Candidate::kOtherFile;
    case platform::OpenResult::kFailed:
      return settings::Candidate::kReadFailed;
  }
  settings::Candidate candidate = settings::read_settings_file(file, image);
  // A share that fails the closing may have failed the read too.
  if (!file.close()) return settings::Candidate::kReadFailed;
  return candidate;
}

}  // namespace

bool is_directory_itself_or_parent(std::string_view name) { return name == "." || name == ".."; }

bool write_table_lines(const platform::Listing& entries, const SelectionIndex& selection,
                       table::TableWriter& table) {
  settings::Image image;
  bool all_read = true;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (table.failed()) break;  // the run has failed; the rest would be lost too
    if (is_directory_itself_or_parent(entries[i].name())) continue;
    settings::Candidate candidate = read_entry(entries[i], image);
    if (candidate == settings::Candidate::kReadFailed) all_read = false;
    if (candidate != settings::Candidate::kSettingsFile) continue;
    BlockSwitches switches = selection.switches(i);
    if (switches.first) write_line(table, image, settings::Block::kFirst);
    if (switches.second) write_line(table, image, settings::Block::kSecond);
  }
  return all_read;
}

}  // namespace app
