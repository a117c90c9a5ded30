#include "table/table_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

// Writes the pieces in turn through a table writer and gives the file's
// bytes; the writer's buffer is far smaller than what they add up to.
std::string written(const std::vector<std::string>& pieces) {
  ScratchDirectory out;
  const std::string path = (out / "table").string();
  platform::File file;
  EXPECT_TRUE(file.create_for_writing(path.c_str()));
  table::TableWriter table(file);
  for (const std::string& piece : pieces) table.write(piece);
  EXPECT_TRUE(table.flush());
  EXPECT_FALSE(table.failed());
  EXPECT_TRUE(file.close());
  return out.read("table");
}

// Line `i` of a table: 81 bytes that tell it from every other line.
std::string line(std::size_t i) {
  std::string text = std::to_string(i);
  return text + std::string(79 - text.size(), '.') + "\r\n";
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

// Every byte arrives once and in order, whichever piece meets the end of
// the buffer: lines that fit beside those buffered, lines that do not, and
// pieces as large as the buffer or larger, between them.
TEST(TableWriter, WritesEveryPieceOnceInOrderAcrossTheBuffersEnds) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
  };
  std::vector<Case> cases;
  Case lines{"lines only", {}};
  for (std::size_t i = 0; i < 5000; ++i) lines.pieces.push_back(line(i));
  cases.push_back(lines);
  Case mixed{"lines, single bytes and pieces of 64 KiB and more", {}};
  for (std::size_t i = 0; i < 3000; ++i) {
    mixed.pieces.push_back(line(i));
    if (i % 700 == 0)
      mixed.pieces.push_back(std::string(std::size_t{64} * 1024, static_cast<char>('a' + i % 26)));
    if (i % 900 == 1) mixed.pieces.push_back(std::string(std::size_t{200} * 1024 + 7, 'z'));
    if (i % 97 == 5) mixed.pieces.push_back("!");
    if (i % 331 == 9) mixed.pieces.push_back("");
  }
  cases.push_back(mixed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = written(c.pieces);
    const std::string expected = joined(c.pieces);
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected);
  }
}

}  // namespace
