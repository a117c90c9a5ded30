// The built program, run in fresh directories: help, the table, the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "example/shop.h"
#include "support/expected_table.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace {

using testing_support::expected_table;
using testing_support::Outcome;
using testing_support::run_kalvero;
using testing_support::ScratchDirectory;

// The unit lines expected from the settings files in `lines_by_file`, in the
// order the directory's enumeration yields the files.
std::vector<std::string> in_directory_order(
    const ScratchDirectory& dir, const std::map<std::string, std::vector<std::string>>& lines_by_file) {
  std::vector<std::string> lines;
  // Names without an entry in the map, such as the table itself, add nothing; the rest follow the
  // enumeration's order, not the map's sorted order.
  for (const std::string& name : dir.names_in_order()) {
    auto found = lines_by_file.find(name);
    if (found != lines_by_file.end()) lines.insert(lines.end(), found->second.begin(), found->second.end());
  }
  return lines;
}

class Help : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Help, AnyArgumentPrintsTheSixLinesAndTouchesNoFile) {
  // Without a selection file, a look for it would show in its message.
  ScratchDirectory empty;
  Outcome outcome = run_kalvero(empty.path(), GetParam());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kHelpText);
  EXPECT_EQ(outcome.err, "");
  // Printing help leaves the directory empty, so no table is written.
  EXPECT_TRUE(empty.names_in_order().empty());

  ScratchDirectory with_selection;
  with_selection.write("Sorvane.cfg", "00 00 A");
  // A selection file that is found leaves no message, so only the output and the untouched
  // directory are checked here.
  outcome = run_kalvero(with_selection.path(), GetParam());
  EXPECT_EQ(outcome.out, testing_support::kHelpText);
  EXPECT_EQ(with_selection.names_in_order(), std::vector<std::string>{"Sorvane.cfg"});
}

// Single words, an empty string, the table's own name and three arguments all count as asking for
// help.
INSTANTIATE_TEST_SUITE_P(Arguments, Help,
                         testing::Values(std::vector<std::string>{"x"}, std::vector<std::string>{"--help"},
                                         std::vector<std::string>{""},
                                         std::vector<std::string>{"Kalvero.txt"},
                                         std::vector<std::string>{"/?", "two", "three"}));

TEST(Run, EmptyDirectoryGivesTheHeaderAndTheSeparators) {
  ScratchDirectory dir;
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  // With no selection file, the not-found message comes before the completion message.
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(outcome.err, "");
  std::string table = dir.read("Kalvero.txt");
  // 95 bytes is the length of a table with no unit lines.
  EXPECT_EQ(table.size(), 95u);
  EXPECT_EQ(table, expected_table({}));
}

TEST(Run, ListsTheShopInDirectoryOrder) {
  ScratchDirectory dir;
  ASSERT_TRUE(example::write_shop_directory(dir.path().string()));
  std::map<std::string, std::vector<std::string>> lines;
  for (const example::ShopUnit& unit : example::shop_units()) {
    // Each settings file yields two lines, keyed by its file name so they can be put in directory
    // order.
    lines[unit.file_name] = {unit.first_line, unit.second_line};
  }
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table(in_directory_order(dir, lines)));
}

TEST(Run, GroupedCopyRepeatsEveryLineOnceByteForByte) {
  ScratchDirectory dir;
  ASSERT_TRUE(example::write_shop_directory(dir.path().string()));
  ASSERT_EQ(run_kalvero(dir.path()).status, 0);
  std::string table = dir.read("Kalvero.txt");
  // Five line breaks in a row part the first list from the grouped copy.
  std::size_t separator = table.find("\r\n\r\n\r\n\r\n\r\n");
  ASSERT_NE(separator, std::string::npos);
  std::multiset<std::string> first, grouped;
  // The first list's 81-byte lines start at offset 83; the bound separator + 2 admits a line that
  // ends on the separator's first line break.
  for (std::size_t at = 83; at < separator + 2; at += 81) first.insert(table.substr(at, 81));
  std::vector<std::string> types;
  // The grouped copy begins ten bytes on, past the five line breaks; single line breaks between
  // groups are skipped.
  for (std::size_t at = separator + 10; at < table.size();) {
    if (table.compare(at, 2, "\r\n") == 0) {
      at += 2;
      continue;
    }
    grouped.insert(table.substr(at, 81));
    // The three bytes at column 56 hold the unit's type, which sets the order of the groups.
    types.push_back(table.substr(at + 56, 3));
    at += 81;
  }
  EXPECT_EQ(first.size(), 2 * example::shop_units().size());
  // As multisets, both copies must hold the same lines the same number of times, whatever their
  // order inside a group.
  EXPECT_EQ(grouped, first);
  EXPECT_TRUE(std::is_sorted(types.begin(), types.end(), [](const std::string& a, const std::string& b) {
    // Groups run RS first, then SER, then every other type; order inside one rank is free.
    auto rank = [](const std::string& t) { return t == "RS " ? 0 : t == "SER" ? 1 : 2; };
    return rank(a) < rank(b);
  }));
}

TEST(Run, TruncatesAnEarlierTable) {
  ScratchDirectory dir;
  // A longer earlier file must leave no tail behind: the result equals the bare table exactly.
  dir.write("Kalvero.txt", std::string(10000, 'x'));
  EXPECT_EQ(run_kalvero(dir.path()).status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({}));
}

TEST(Run, ManyUnitsKeepDirectoryOrderAndBlockOrder) {
  ScratchDirectory dir;
  const int kUnits = 40;
  for (int i = 0; i < kUnits; ++i) {
    std::string name = "U" + std::to_string(i);
    dir.write(name, example::settings_file_bytes(name, {}, {}));
  }
  ASSERT_EQ(run_kalvero(dir.path()).status, 0);
  std::string table = dir.read("Kalvero.txt");
  // Each unit adds four 81-byte lines, two in the list and two in the grouped copy: 95 + 81 * 4 *
  // 40 = 13055 bytes.
  ASSERT_EQ(table.size(), 95u + 81u * 4 * kUnits);
  std::size_t line = 0;
  for (const std::string& name : dir.names_in_order()) {
    if (name == "Kalvero.txt") continue;
    // Names are padded to 17 columns, so U7 becomes U7 and 15 spaces; the arrow and a space make
    // 20 bytes.
    std::string start = name + std::string(17 - name.size(), ' ');
    EXPECT_EQ(table.substr(83 + 81 * line++, 20), start + "=> ");
    EXPECT_EQ(table.substr(83 + 81 * line++, 20), start + "<= ");
  }
}

}  // namespace
