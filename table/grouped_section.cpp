/*
 * Flushes the table so every line is in the file, reads the lines back to write their grouped copy
 * after them, then flushes again so that copy is in the file too.
 */
#include "table/grouped_section.h"

#include "table/table_writer.h"

namespace table {

AppendResult append_grouped_section(TableWriter& table) {
  if (!table.flush()) return AppendResult::kWriteFailed;
  auto read = [&table](std::uint64_t offset, char* buffer, std::size_t size) {
    return table.read_back(offset, buffer, size);
  };
  auto write = [&table](std::string_view bytes) { table.write(bytes); };
  // written() counts only flushed bytes, so the flush above is needed to group the last lines.
  if (!write_grouped_section(table.written(), read, write)) return AppendResult::kReadFailed;
  return table.flush() ? AppendResult::kAppended : AppendResult::kWriteFailed;
}

}  // namespace table
