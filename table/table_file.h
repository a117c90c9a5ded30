// The table file, Kalvero.txt, as a run writes it: whole, or not at all.
#ifndef KALVERO_TABLE_TABLE_FILE_H
#define KALVERO_TABLE_TABLE_FILE_H

#include "platform/platform.h"
#include "table/table_writer.h"

namespace table {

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

  // Opens the table `name` for writing, through the new file `new_name`
  // beside it where it can be replaced. False when neither can be opened:
  // an error, a `name` that is not a regular file, or another run writing
  // its new table here. The names must outlive the table.
  bool open(const char* name, const char* new_name);
  TableWriter& writer() { return writer_; }

  enum class Closed {
    kPlaced,       // the whole table is the table file now
    kCannotOpen,   // it could not be opened for writing in place
    kWriteFailed,  // a write or the closing failed, or it could not be put in place
  };
  // Writes out and closes the table and puts it in place. Unless it is
  // placed, a new file is removed and the last table stays as it was.
  Closed close();

 private:
  Closed write_in_place_from_new_file();

  platform::File file_;
  TableWriter writer_{file_};
  platform::Replacement replacement_;
  const char* name_ = nullptr;
  bool beside_ = false;
};

}  // namespace table

#endif  // KALVERO_TABLE_TABLE_FILE_H
