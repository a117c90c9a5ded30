/*
 * Checks settings::format_table_line against expected text. Each case builds a settings image from
 * a name and two seven-byte blocks through example::settings_file_bytes, formats one block's line,
 * and compares it with 79 characters plus CR LF. A table of single rules, the shop's worked units
 * and a sweep of every flag value test the line. A last test checks that the header captions agree
 * with settings::kColumns.
 */
#include "settings/table_line.h"

#include <gtest/gtest.h>

#include <string>

#include "example/shop.h"

namespace {

using example::BlockBytes;
using settings::Block;

// std::copy_n reads image.size() bytes from the generated file, so that file must be at least as
// long as the image. The image keeps only its prefix.
settings::Image image_of(std::string_view name, const BlockBytes& first, const BlockBytes& second) {
  std::string bytes = example::settings_file_bytes(name, first, second);
  settings::Image image;
  std::copy_n(bytes.begin(), image.size(), image.begin());
  return image;
}

// Line exposes data() and size(); copying into a string lets the comparisons include the trailing
// CR LF.
std::string line_text(const settings::Line& line) { return std::string(line.data(), line.size()); }

// One rule of the line: `what` labels the case in failure output, and `block` picks which of the
// two blocks holds `bytes`.
struct LineCase {
  const char* what;
  std::string name;
  Block block;
  BlockBytes bytes;
  std::string expected;  // the 79 characters before CR LF
};

// gtest finds this through argument-dependent lookup and prints the label instead of the raw
// fields when a case fails.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class TableLine : public testing::TestWithParam<LineCase> {};

TEST_P(TableLine, DecodesEveryColumn) {
  const LineCase& c = GetParam();
  // All-ones in the block not under test. No case's bytes are all 0xff, so a line read from the
  // wrong block would show "ff" in its hex columns and differ.
  BlockBytes other{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // Only the block under test carries the case's bytes; the other block keeps its all-ones filler
  // in the other position.
  settings::Image image =
      c.block == Block::kFirst ? image_of(c.name, c.bytes, other) : image_of(c.name, other, c.bytes);
  // Guards the table itself: a mistyped expected string fails here with a plain message rather
  // than as a confusing mismatch below.
  ASSERT_EQ(c.expected.size(), 79u) << "the case itself is malformed";
  // The formatted line ends in CR LF, 81 bytes in all.
  EXPECT_EQ(line_text(settings::format_table_line(image, c.block)), c.expected + "\r\n");
}

// Columns:   0 name, 17 arrow, 20 flag3-5, 31 dc1-dc4, 45 eof, 49 LF, 53 dsp,
//            56 typ, 60 89, 63 bps, 67 3, 69 synchr, 76 3CD.
// clang-format off
const LineCase kLineCases[] = {
    {"all-zero first block", "X", Block::kFirst, {0, 0, 0, 0, 0, 0, 0},
     "X                => 00 00 00   00 00 00 00   %   lf  -  RS  4-       CTS       "},
    {"serial at 9600 with XON-", "STANOK-1", Block::kFirst, {0x28, 0x01, 0x09, 0x11, 0x12, 0x13, 0x14},
     "STANOK-1         => 28 01 09   11 12 13 14   %   lf  +  SER 4- 9600+ XON-      "},
    {"parallel second block", "STANOK-1", Block::kSecond, {0x00, 0x4A, 0x55, 0x11, 0x12, 0x13, 0xCF},
     "STANOK-1         <= 00 4a 55   11 12 13 cf   ^   lf  +  PAR -        block+ 001"},
    {"hex is lowercase, two digits; flag3 0x08 is XON", "A", Block::kFirst, {0x0A, 0x00, 0x00, 0xFF, 0xAB, 0x01, 0xC0},
     "A                => 0a 00 00   ff ab 01 c0   %   lf  -  RS  4-       XON-      "},
    {"name of 16 characters", "ABCDEFGHIJKLMNOP", Block::kFirst, {0, 0, 0, 0, 0, 0, 0},
     "ABCDEFGHIJKLMNOP => 00 00 00   00 00 00 00   %   lf  -  RS  4-       CTS       "},
    {"name in code page 866 copied as stored", "\x94\x90\x85\x87\x85\x90", Block::kFirst, {0, 0, 0, 0, 0, 0, 0},
     "\x94\x90\x85\x87\x85\x90           => 00 00 00   00 00 00 00   %   lf  -  RS  4-       CTS       "},
    {"empty name", "", Block::kSecond, {0, 0, 0, 0, 0, 0, 0},
     "                 <= 00 00 00   00 00 00 00   %   lf  -  RS  4-       CTS       "},
    // eof
    {"M30", "E", Block::kFirst, {0, 0x60, 0, 0, 0, 0, 0},
     "E                => 00 60 00   00 00 00 00   M30 lf  -  RS  4-       CTS       "},
    {"M02", "E", Block::kFirst, {0, 0x20, 0, 0, 0, 0, 0},
     "E                => 00 20 00   00 00 00 00   M02 lf  -  RS  4-       CTS       "},
    {"M2 wins over M30", "E", Block::kFirst, {0, 0xE0, 0, 0, 0, 0, 0},
     "E                => 00 e0 00   00 00 00 00   M2  lf  -  RS  4-       CTS       "},
    {"M2 bit without M-code bit is not read", "E", Block::kFirst, {0, 0xC0, 0x04, 0, 0, 0, 0},
     "E                => 00 c0 04   00 00 00 00   ^   lf  -  RS  4-       CTS       "},
    // LF and dsp
    {"no line feed, display on", "L", Block::kFirst, {0, 0, 0x03, 0, 0, 0, 0},
     "L                => 00 00 03   00 00 00 00   %   -   +  RS  4-       CTS       "},
    // typ
    {"serial and parallel bits: typed SER, decoded as parallel", "T", Block::kFirst, {0, 0x03, 0, 0, 0, 0, 0},
     "T                => 00 03 00   00 00 00 00   %   lf  -  SER 4      - byte   011"},
    // 89
    {"89: H and H", "N", Block::kFirst, {0x03, 0x10, 0, 0, 0, 0, 0},
     "N                => 03 10 00   00 00 00 00   %   lf  -  RS  HH       CTS       "},
    {"89: minus wins over H; 4", "N", Block::kFirst, {0x01, 0x18, 0, 0, 0, 0, 0},
     "N                => 01 18 00   00 00 00 00   %   lf  -  RS  -4       CTS       "},
    // bps
    {"4800", "S", Block::kFirst, {0x40, 0, 0, 0, 0, 0, 0},
     "S                => 40 00 00   00 00 00 00   %   lf  -  RS  4- 4800  CTS       "},
    {"9600 wins over 4800 and the speed code", "S", Block::kFirst, {0xE0, 0, 0, 0, 0, 0, 0x67},
     "S                => e0 00 00   00 00 00 67   %   lf  -  RS  4- 9600  CTS       "},
    {"speed code 0x67 is 2400", "S", Block::kFirst, {0x80, 0, 0, 0, 0, 0, 0x67},
     "S                => 80 00 00   00 00 00 67   %   lf  -  RS  4- 2400  CTS       "},
    {"speed code 0xCF is 1200", "S", Block::kFirst, {0x80, 0, 0, 0, 0, 0, 0xCF},
     "S                => 80 00 00   00 00 00 cf   %   lf  -  RS  4- 1200  CTS       "},
    {"unknown speed code is blank", "S", Block::kFirst, {0x80, 0, 0, 0, 0, 0, 0x68},
     "S                => 80 00 00   00 00 00 68   %   lf  -  RS  4-       CTS       "},
    {"parallel has no speed", "S", Block::kFirst, {0x80, 0x02, 0, 0, 0, 0, 0x67},
     "S                => 80 02 00   00 00 00 67   %   lf  -  PAR 4        byte   011"},
    // column 3
    {"column 3 minus on a serial line", "C", Block::kFirst, {0, 0x01, 0, 0, 0, 0, 0},
     "C                => 00 01 00   00 00 00 00   %   lf  -  SER 4-     - CTS       "},
    {"column 3 blank without the serial bit", "C", Block::kFirst, {0, 0, 0x08, 0, 0, 0, 0},
     "C                => 00 00 08   00 00 00 00   %   lf  -  RS  4-       CTS       "},
    // synchr
    {"XON+", "H", Block::kFirst, {0x18, 0, 0, 0, 0, 0, 0},
     "H                => 18 00 00   00 00 00 00   %   lf  -  RS  4-       XON+      "},
    {"XON sign bit alone is CTS", "H", Block::kFirst, {0x10, 0, 0, 0, 0, 0, 0},
     "H                => 10 00 00   00 00 00 00   %   lf  -  RS  4-       CTS       "},
    {"parallel block-", "H", Block::kFirst, {0, 0x02, 0x40, 0, 0, 0, 0},
     "H                => 00 02 40   00 00 00 00   %   lf  -  PAR 4        block- 011"},
    // 3CD
    {"3CD 100", "D", Block::kFirst, {0, 0x02, 0x38, 0, 0, 0, 0},
     "D                => 00 02 38   00 00 00 00   %   lf  -  PAR 4        byte   100"},
    {"3CD 010", "D", Block::kFirst, {0, 0x02, 0x20, 0, 0, 0, 0},
     "D                => 00 02 20   00 00 00 00   %   lf  -  PAR 4        byte   010"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Rules, TableLine, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& param) {
                           // Cases are named by index because the `what` labels hold spaces and
                           // punctuation that gtest does not allow in names. The label still shows
                           // through PrintTo.
                           return "case" + std::to_string(param.index);
                         });

// Each shop unit's one image yields both of its lines, one per block, and each must match the line
// worked out for it.
TEST(TableLine, ShopUnitsGiveTheirWorkedOutLines) {
  for (const example::ShopUnit& unit : example::shop_units()) {
    settings::Image image = image_of(unit.unit_name, unit.first, unit.second);
    EXPECT_EQ(line_text(settings::format_table_line(image, Block::kFirst)), unit.first_line + "\r\n");
    EXPECT_EQ(line_text(settings::format_table_line(image, Block::kSecond)), unit.second_line + "\r\n");
  }
}

// 2 fills × 3 bytes × 256 values makes 1536 images, each formatted as its second block.
TEST(TableLine, EveryFlagValueKeepsTheColumnsInPlace) {
  // Every value of each flag byte, the others all-ones and all-zeros.
  for (unsigned fill : {0x00u, 0xFFu}) {
    for (int byte = 0; byte < 3; ++byte) {
      for (unsigned value = 0; value < 256; ++value) {
        BlockBytes bytes;
        bytes.fill(static_cast<unsigned char>(fill));
        // Only bytes 0 to 2 are swept; these are the flag bytes shown at column 20.
        bytes[static_cast<std::size_t>(byte)] = static_cast<unsigned char>(value);
        // The same bytes go into both blocks, and the 16-character name fills columns 0 to 15. The
        // arrow must therefore start exactly at 16 whatever the flags decode to.
        settings::Image image = image_of("ABCDEFGHIJKLMNOP", bytes, bytes);
        std::string line = line_text(settings::format_table_line(image, Block::kSecond));
        // 79 characters plus CR LF, for every flag value.
        ASSERT_EQ(line.size(), 81u);
        EXPECT_EQ(line.substr(16, 4), " <= ");
        EXPECT_EQ(line.substr(79), "\r\n");
        // The type column must hold one of its three spellings, so no flag combination leaves it
        // empty or misplaced.
        std::string type = line.substr(settings::kTypeColumn, 3);
        EXPECT_TRUE(type == "RS " || type == "SER" || type == "PAR") << type;
        EXPECT_EQ(line.find('\0'), std::string::npos);
      }
    }
  }
}

// The header and the line's columns are written in two places; here they
// meet: every caption stands where its column says, over its column's text,
// and the columns follow each other inside the 79 characters.
TEST(TableHeader, EveryCaptionStandsOverItsColumn) {
  // The header is written apart from the columns, so this test ties the two together.
  const std::string_view header = settings::kTableHeader;
  // The header's 79 characters are followed by two CR LF pairs, which end its line and leave a
  // blank line after it.
  EXPECT_EQ(header.substr(79), "\r\n\r\n");
  // End of the previous column. Columns must come in order and must not overlap.
  std::size_t previous_end = 0;
  std::string captions;
  for (const settings::Column& column : settings::kColumns) {
    EXPECT_GE(column.at, previous_end) << column.caption;
    previous_end = column.at + column.width;
    // Every column, including captionless ones, must end within kLineEnd.
    EXPECT_LE(previous_end, settings::kLineEnd) << column.caption;
    // Columns without a caption are checked only for place and order.
    if (column.caption.empty()) continue;
    EXPECT_EQ(header.substr(column.caption_at, column.caption.size()), column.caption);
    EXPECT_EQ(header[column.caption_at + column.caption.size()], column.caption == "3CD" ? '\r' : ' ')
        << column.caption;
    // Together with the next check, the caption's span must overlap its column's text: it starts
    // before the text ends and ends after the text starts.
    EXPECT_LT(column.caption_at, column.at + column.width) << column.caption << " stands right of its text";
    EXPECT_GT(column.caption_at + column.caption.size(), column.at) << column.caption << " stands left of it";
    // Captions are joined by single spaces in column order, to compare with the header's words.
    captions += std::string(captions.empty() ? "" : " ") + std::string(column.caption);
  }
  // No caption of the header is missing from the columns.
  std::string header_words;
  // Runs of spaces collapse to one and leading spaces are dropped: "  ab   cd" gives "ab cd".
  for (char c : header.substr(0, 79)) {
    if (c != ' ' || (!header_words.empty() && header_words.back() != ' ')) header_words += c;
  }
  // Equality means the header holds exactly the columns' captions in column order and no other
  // word.
  EXPECT_EQ(header_words, captions);
}

}  // namespace
