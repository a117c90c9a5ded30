// The table file, Kalvero.txt, as a run writes it: whole, or not at all.
#ifndef KALVERO_TABLE_TABLE_FILE_H
#define KALVERO_TABLE_TABLE_FILE_H

#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "table/table_writer.h"

namespace table {

// Whether the listed `name` is the table `table_name` itself or a new file
// of the prefix `new_prefix` (as a killed run leaves it), as the file
// system compares names: a file of the table's own, never a unit.
enum class OwnFile { kNone, kTable, kNewTable };
OwnFile own_file_of_like_name(std::string_view name, std::string_view table_name,
                              std::string_view new_prefix);
inline OwnFile own_file(std::string_view name, std::string_view table_name, std::string_view new_prefix) {
  // Nearly every name is neither: told by its length and first letter.
  if (name.size() < table_name.size() || ((name[0] ^ table_name[0]) & ~0x20) != 0) return OwnFile::kNone;
  return own_file_of_like_name(name, table_name, new_prefix);
}

// The table is written to a new file beside the last table and put in its
// place only once it is whole, so that a run stopped part-way (Ctrl+C, a
// crash, a failing disk) leaves the last good table as it was. Where a new
// file cannot take the old one's place without changing what the shop
// relies on (a link, a file of several links or of another user, a
// directory where no file can be made), the table is written in place, as
// a plain rewrite does.
class TableFile {
 public:
  TableFile() = default;
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  // Opens the table `name` for writing, through a new file named
  // `new_prefix`-XXXXXX beside it where it can be replaced, after removing
  // the `leftovers` of killed runs that may be removed. False when
  // neither can be opened: an error, a `name` that is not a regular file
  // or that this user may not write. The names must outlive the table.
  bool open(const char* name, const char* new_prefix,
            const std::vector<const platform::DirectoryEntry*>& leftovers);
  TableWriter& writer() { return writer_; }

  enum class Closed {
    kPlaced,       // the whole table is the table file now
    kCannotOpen,   // it could not be opened for writing in place
    kWriteFailed,  // a write or the closing failed, or it could not be put in place
  };
  // Writes out and closes the table and puts it in place. Unless it is
  // placed, a new file is removed and the last table stays as it was.
  Closed close();

  // Whether there is a last table that this run has not touched: the new
  // one is written beside it.
  bool can_keep_last_table() const { return beside_ && had_table_; }
  // Drops the new table unfinished; the last table stays as it was.
  void drop();
  // After a failure: whether the last table (or its absence) is as it was.
  bool last_table_kept() const { return !touched_; }
  // Why opening or closing failed.
  platform::Failure failure() const {
    return failure_ != platform::Failure::kNone ? failure_ : file_.failure();
  }

 private:
  bool open_in_place();
  Closed write_in_place_from_new_file();

  platform::File file_;
  TableWriter writer_{file_};
  platform::Replacement replacement_;
  const char* name_ = nullptr;
  bool beside_ = false;
  bool had_table_ = false;
  bool touched_ = false;
  platform::Failure failure_ = platform::Failure::kNone;
};

}  // namespace table

#endif  // KALVERO_TABLE_TABLE_FILE_H
