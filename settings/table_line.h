// The table file's header and the fixed-width line that decodes one
// parameter block of a settings file.
#ifndef KALVERO_SETTINGS_TABLE_LINE_H
#define KALVERO_SETTINGS_TABLE_LINE_H

#include <array>
#include <cstddef>
#include <string_view>

#include "settings/settings_file.h"

namespace settings {

// The captions, CR LF, and an empty line.
constexpr std::string_view kTableHeader{
    "Name                Flag3-5      DC1-DC4     eof LF dsp typ 89 bps 3 synchr 3CD\r\n\r\n"};
static_assert(kTableHeader.size() == 83);

// One column of a line: its caption in the header, where the caption
// stands, and where and how wide the column's text is below it. Counted
// from 0; a caption may stand a little off its text (DC1-DC4, dsp).
struct Column {
  std::string_view caption;
  std::size_t caption_at;
  std::size_t at;
  std::size_t width;
};

// The line, left to right; the gaps between the columns are spaces.
namespace columns {
constexpr Column kName{"Name", 0, 0, 17};       // padded; at least one space
constexpr Column kArrow{"", 0, 17, 2};          // "=>" or "<=", no caption
constexpr Column kFlags{"Flag3-5", 20, 20, 9};  // "xx " for each byte
constexpr Column kDc{"DC1-DC4", 33, 31, 12};
constexpr Column kEof{"eof", 45, 45, 3};
constexpr Column kLineFeed{"LF", 49, 49, 2};
constexpr Column kDisplay{"dsp", 52, 53, 1};
constexpr Column kType{"typ", 56, 56, 3};
constexpr Column kHandshake89{"89", 60, 60, 2};
constexpr Column kSpeed{"bps", 63, 63, 4};
constexpr Column kColumn3{"3", 67, 67, 1};
constexpr Column kSynchronisation{"synchr", 69, 69, 6};
constexpr Column k3Cd{"3CD", 76, 76, 3};
}  // namespace columns

constexpr Column kColumns[] = {
    columns::kName,     columns::kArrow,           columns::kFlags, columns::kDc,          columns::kEof,
    columns::kLineFeed, columns::kDisplay,         columns::kType,  columns::kHandshake89, columns::kSpeed,
    columns::kColumn3,  columns::kSynchronisation, columns::k3Cd};

// 79 characters, then CR LF. Every column has a fixed width, so the lines lie
// at a fixed stride after the header.
constexpr std::size_t kLineSize = 81;
constexpr std::size_t kLineEnd = 79;
using Line = std::array<char, kLineSize>;

// Where the interface type ("RS ", "SER" or "PAR") stands in a line.
constexpr std::size_t kTypeColumn = columns::kType.at;

// The line of one block: unit name, arrow ("=>" for the first block, "<="
// for the second), raw bytes in hex and their decoded meaning.
Line format_table_line(const Image& image, Block block);

}  // namespace settings

#endif  // KALVERO_SETTINGS_TABLE_LINE_H
