// The second copy of the table lines, grouped by interface type: RS, SER, PAR.
#ifndef KALVERO_TABLE_GROUPED_SECTION_H
#define KALVERO_TABLE_GROUPED_SECTION_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "settings/table_line.h"

namespace table {

// Writes the grouped copy of a table of `length` bytes: four CR LF pairs, the
// RS lines, CR LF, the SER lines, CR LF, the PAR lines, each group in the
// order of the table. Only whole lines are taken. Returns false when a read
// fails.
//   long long read(std::uint64_t offset, char* buffer, std::size_t size)
// reads up to `size` bytes of the table from `offset`, fewer only at its
// end, and returns the count, or -1 on a read error;
//   void write(std::string_view bytes)
// writes. Both are called directly, not through a std::function: a line is
// written 30,000 times at a large shop, and its size is then known where
// it is copied.
template <typename Read, typename Write>
bool write_grouped_section(std::uint64_t length, Read&& read, Write&& write);

class TableWriter;

enum class AppendResult { kAppended, kReadFailed, kWriteFailed };

// Appends the grouped copy to the table that `table` has written so far,
// reading it back through a fixed buffer, and writes it all out.
AppendResult append_grouped_section(TableWriter& table);

namespace grouping {

// "RS" is followed by a space on every line, but only its two letters are
// tested.
constexpr std::string_view kGroups[] = {"RS", "SER", "PAR"};
constexpr std::string_view kSeparator = "\r\n\r\n\r\n\r\n";
constexpr std::string_view kGroupEnd = "\r\n";
constexpr std::size_t kLinesPerRead = 1024;

inline bool in_group(const char* line, std::string_view group) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (line[settings::kTypeColumn + i] != group[i]) return false;
  }
  return true;
}

// One pass over the table's lines, writing those of `group`.
template <typename Read, typename Write>
bool write_group(std::uint64_t lines, std::string_view group, Read& read, Write& write,
                 std::vector<char>& buffer) {
  using settings::kLineSize;
  std::uint64_t offset = settings::kTableHeader.size();
  while (lines > 0) {
    std::size_t batch = lines < kLinesPerRead ? static_cast<std::size_t>(lines) : kLinesPerRead;
    long long got = read(offset, buffer.data(), batch * kLineSize);
    if (got < 0) return false;
    std::size_t whole = static_cast<std::size_t>(got) / kLineSize;
    for (std::size_t i = 0; i < whole; ++i) {
      const char* line = buffer.data() + i * kLineSize;
      if (in_group(line, group)) write(std::string_view(line, kLineSize));
    }
    // A table that shrank under our feet ends the walk where it ends.
    if (whole < batch) break;
    offset += batch * kLineSize;
    lines -= batch;
  }
  return true;
}

}  // namespace grouping

template <typename Read, typename Write>
bool write_grouped_section(std::uint64_t length, Read&& read, Write&& write) {
  const std::size_t header = settings::kTableHeader.size();
  std::uint64_t lines = length > header ? (length - header) / settings::kLineSize : 0;
  std::vector<char> buffer(grouping::kLinesPerRead * settings::kLineSize);
  write(grouping::kSeparator);
  for (std::string_view group : grouping::kGroups) {
    if (group != grouping::kGroups[0]) write(grouping::kGroupEnd);
    if (!grouping::write_group(lines, group, read, write, buffer)) return false;
  }
  return true;
}

}  // namespace table

#endif  // KALVERO_TABLE_GROUPED_SECTION_H
