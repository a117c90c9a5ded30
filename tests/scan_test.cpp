/*
 * Drives app::write_table_lines directly on a listing built by hand from the real directory's
 * entries, so the test chooses the entry order, including where "." and ".." stand. list_apart
 * needs InDirectory to have set the current directory first. lines_written loads a selection and
 * writes the table in a separate scratch directory, then reads back each 81-byte line as its name
 * plus arrow.
 */
#include "app/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "example/shop.h"
#include "support/scratch_directory.h"

namespace {

using testing_support::InDirectory;
using testing_support::ScratchDirectory;

// The directory's real entries, "." and ".." apart from the files.
void list_apart(platform::Listing& files, platform::Listing& dots) {
  platform::Listing all;
  EXPECT_EQ(platform::list_current_directory(all), platform::ListingResult::kListed);
  for (const platform::DirectoryEntry& entry : all) {
    (entry.name() == "." || entry.name() == ".." ? dots : files).add(entry);
  }
}

// Scans `entries` with the selection text and gives the unit name and arrow
// of every line written, in order.
std::vector<std::string> lines_written(const platform::Listing& entries,
                                       std::string_view selection_text = {}) {
  ScratchDirectory out;
  out.write("Sorvane.cfg", selection_text);
  selection::Selection selection;
  // The loader asks for spelling k of entry i, up to kMostSpellings per entry, to match names in
  // the selection text.
  auto spelling_of = [&entries](std::size_t i, std::size_t k) { return entries[i].spelling(k); };
  EXPECT_EQ(selection.load((out / "Sorvane.cfg").string().c_str(), entries.size(),
                           platform::DirectoryEntry::kMostSpellings, spelling_of),
            selection::Load::kLoaded);
  std::string table_path = (out / "table").string();
  platform::File file;
  EXPECT_TRUE(file.create_for_writing(table_path.c_str()));
  table::TableWriter table(file);
  EXPECT_TRUE(app::write_table_lines(entries, selection, table));
  // Flushing before closing makes sure every line the writer still holds is in the file before it
  // is read back.
  EXPECT_TRUE(table.flush());
  EXPECT_TRUE(file.close());
  std::string bytes = out.read("table");
  std::vector<std::string> written;
  for (std::size_t offset = 0; offset + 81 <= bytes.size(); offset += 81) {
    std::string line = bytes.substr(offset, 81);
    // The name runs to the first space and the arrow sits at columns 17 and 18, so an A line in
    // the first block gives "A=>".
    written.push_back(line.substr(0, line.find(' ')) + line.substr(17, 2));
  }
  return written;
}

// With no line switched off, each entry gives its first-block line and then its second, as "A=>"
// and "A<=".
std::vector<std::string> both_lines(const platform::Listing& entries) {
  std::vector<std::string> lines;
  for (const platform::DirectoryEntry& entry : entries) {
    lines.push_back(std::string(entry.name()) + "=>");
    lines.push_back(std::string(entry.name()) + "<=");
  }
  return lines;
}

TEST(Scan, PassesOverOnlyTheDotEntriesWhereverTheyStand) {
  ScratchDirectory dir;
  // Names that only begin with dots are names like any other.
  for (const char* unit : {"A", "B", ".C", "..D"})
    dir.write(unit, example::settings_file_bytes(unit, {}, {}));
  InDirectory in(dir.path());
  platform::Listing files, dots;
  list_apart(files, dots);
  ASSERT_EQ(files.size(), 4u);
  ASSERT_EQ(dots.size(), 2u);
  // As on a drive's root, where no "." or ".." comes first.
  platform::Listing entries;
  // The dot entries stand after the second file and after the third, not at the front.
  for (const platform::DirectoryEntry* entry :
       {&files[0], &files[1], &dots[0], &files[2], &dots[1], &files[3]}) {
    entries.add(*entry);
  }
  EXPECT_EQ(lines_written(entries), both_lines(files));
}

TEST(Scan, LooksUpTheNameAsTheListingSpellsIt) {
  ScratchDirectory dir;
  dir.write("A", example::settings_file_bytes("A", {}, {}));
  dir.write("B", example::settings_file_bytes("B", {}, {}));
  InDirectory in(dir.path());
  platform::Listing files, dots;
  list_apart(files, dots);
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> expected;
  for (const platform::DirectoryEntry& entry : files) {
    // 0,1 leaves only A's second line on and 1,0 only B's first line, so each file gives one line,
    // in listing order.
    expected.push_back(std::string(entry.name()) + (entry.name() == "A" ? "<=" : "=>"));
  }
  EXPECT_EQ(lines_written(files, "0,1: A\n1,0: B\n"), expected);
}

}  // namespace
