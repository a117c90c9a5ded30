// The built program with a selection file in the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/expected_table.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::expected_table;
using testing_support::Outcome;
using testing_support::run_kalvero;
using testing_support::ScratchDirectory;

using testing_support::unit_first_line;
using testing_support::unit_second_line;

void write_unit(const ScratchDirectory& dir, const std::string& file, const std::string& unit) {
  dir.write(file, testing_support::unit_file(unit));
}

// The lines of the units in directory order, as `kept` says for each file.
std::vector<std::string> kept_lines(const ScratchDirectory& dir,
                                    const std::map<std::string, std::pair<bool, bool>>& kept) {
  std::vector<std::string> lines;
  for (const std::string& name : dir.names_in_order()) {
    auto found = kept.find(name);
    if (found == kept.end()) continue;
    if (found->second.first) lines.push_back(unit_first_line(name));
    if (found->second.second) lines.push_back(unit_second_line(name));
  }
  return lines;
}

TEST(SelectionRun, SwitchesLinesOffInBothCopies) {
  ScratchDirectory dir;
  for (const char* unit : {"BOTH", "FIRST", "SECOND", "NONE", "LOST", "A1"}) write_unit(dir, unit, unit);
  dir.write("Sorvane.cfg",
            "; block 1, block 2: file\r\n"
            "1,1: BOTH\r\n"
            "1,0: FIRST\r\n"
            "0,1: SECOND\r\n"
            "0,0: NONE\r\n"
            // A1 is first found inside XA1, one place further on than the
            // switches of its own line expect: both stay on.
            "0,0: XA1\r\n"
            "0,0: A1\r\n");
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  EXPECT_EQ(outcome.err, "");
  std::string table = dir.read("Kalvero.txt");
  EXPECT_EQ(table, expected_table(kept_lines(dir, {{"BOTH", {true, true}},
                                                   {"FIRST", {true, false}},
                                                   {"SECOND", {false, true}},
                                                   {"NONE", {false, false}},
                                                   {"LOST", {true, true}},
                                                   {"A1", {true, true}}})));
  EXPECT_EQ(table.find("NONE "), std::string::npos);
}

// A text of near misses at every byte makes the hashed index slow and
// hands the search over to the automaton, which searches each piece of the
// file in parts side by side. The first occurrence still decides, in any
// part of any piece, across the pieces' boundaries, and at the file's end.
TEST(SelectionRun, NearMissesAtEveryByteGiveTheExactTable) {
  ScratchDirectory dir;
  const std::string near(40, 'A');
  const std::string long_name = near + "B";
  const std::string short_name = near.substr(20) + "C";
  const std::map<std::string, std::string> unit_of = {
      {long_name, "LONG"}, {short_name, "SHORT"}, {"U3", "U3"}, {"U4", "U4"}, {"U5", "U5"}};
  for (const auto& [file, unit] : unit_of) write_unit(dir, file, unit);
  std::string text;
  while (text.size() < (std::size_t{3} << 20)) text += near;
  // U4 first early in the first fifth of a piece, switched off there, and
  // again nearer the start of its third fifth, on: the later occurrence is
  // reached first by its stream, and must not count.
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  text.replace(10 * kPiece + 5000, 9, "0,0: U4\r\n");
  text.replace(10 * kPiece + 2 * (kPiece / 5) + 100, 9, "1,1: U4\r\n");
  // U3 first in the fourth fifth of a piece, switched off there; on later.
  text.replace((std::size_t{3} << 19) + 40000, 9, "0,1: U3\r\n");
  text.replace((std::size_t{5} << 19) + 777, 9, "1,1: U3\r\n");
  // SHORT across the boundary of two pieces of the read.
  std::string across = "0,0: " + short_name + "\r\n";
  text.replace(32 * kPiece - 10, across.size(), across);
  text += "1,0: " + long_name + "\r\n";
  dir.write("Sorvane.cfg", text);
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  EXPECT_EQ(outcome.err, "");
  const std::map<std::string, std::pair<bool, bool>> kept = {{"LONG", {true, false}},
                                                             {"SHORT", {false, false}},
                                                             {"U3", {false, true}},
                                                             {"U4", {false, false}},
                                                             {"U5", {true, true}}};
  std::vector<std::string> lines;
  for (const std::string& file : dir.names_in_order()) {
    auto unit = unit_of.find(file);
    if (unit == unit_of.end()) continue;
    const auto& [first, second] = kept.at(unit->second);
    if (first) lines.push_back(unit_first_line(unit->second));
    if (second) lines.push_back(unit_second_line(unit->second));
  }
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table(lines));
}

// The text ends at its first zero byte wherever it stands: in the first
// piece that the file is read in, nothing of the later pieces counts.
TEST(SelectionRun, NothingAfterAZeroByteInAnEarlyPieceCounts) {
  ScratchDirectory dir;
  write_unit(dir, "UNIT", "UNIT");
  write_unit(dir, "EARLY", "EARLY");
  std::string text = "0,1: EARLY\r\n";
  text += '\0';
  text += std::string(200 << 10, ';') + "\r\n0,0: UNIT\r\n";
  dir.write("Sorvane.cfg", text);
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"),
            expected_table(kept_lines(dir, {{"UNIT", {true, true}}, {"EARLY", {false, true}}})));
}

TEST(SelectionRun, EmptyFileKeepsEveryLineWithoutAMessage) {
  ScratchDirectory dir;
  write_unit(dir, "U1", "U1");
  dir.write("Sorvane.cfg", "");
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({unit_first_line("U1"), unit_second_line("U1")}));
}

TEST(SelectionRun, ASelectionFileThatIsASettingsFileIsListedToo) {
  ScratchDirectory dir;
  write_unit(dir, "Sorvane.cfg", "SELF");
  write_unit(dir, "U1", "U1");
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  std::vector<std::string> lines;
  for (const std::string& name : dir.names_in_order()) {
    std::string unit = name == "Sorvane.cfg" ? "SELF" : name;
    if (name == "Kalvero.txt") continue;
    lines.push_back(unit_first_line(unit));
    lines.push_back(unit_second_line(unit));
  }
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table(lines));
}

// A selection file that is not a readable regular file counts as absent:
// its message, every line kept, and the run never waits on it.
class UnreadableSelection : public testing::TestWithParam<const char*> {};

TEST_P(UnreadableSelection, CountsAsAbsent) {
  std::string kind = GetParam();
#ifdef _WIN32
  if (kind != "directory") {
    GTEST_SKIP() << "needs POSIX FIFOs and links";
  }
#endif
  ScratchDirectory dir;
  write_unit(dir, "U1", "U1");
  if (kind == "directory") fs::create_directory(dir / "Sorvane.cfg");
#ifndef _WIN32
  if (kind == "fifo") {
    ASSERT_EQ(::mkfifo((dir / "Sorvane.cfg").c_str(), 0666), 0);
  }
  if (kind == "dangling link") fs::create_symlink(dir / "gone", dir / "Sorvane.cfg");
  if (kind == "device") fs::create_symlink("/dev/zero", dir / "Sorvane.cfg");
#endif
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({unit_first_line("U1"), unit_second_line("U1")}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableSelection,
                         testing::Values("directory", "fifo", "dangling link", "device"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// A file that reports a length of 0 and has content, as the files of /proc
// do, is read to its end: here the program's own environment.
TEST(SelectionRun, AFileThatReportsNoLengthIsReadToItsEnd) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /proc";
#else
  ScratchDirectory dir;
  write_unit(dir, "UNIT", "UNIT");
  write_unit(dir, "OTHER", "OTHER");
  fs::create_symlink("/proc/self/environ", dir / "Sorvane.cfg");
  testing_support::Conditions conditions;
  conditions.replace_environment = true;
  conditions.environment = {"S=0,1: UNIT", "T=1,0: OTHER"};
  Outcome outcome = run_kalvero(dir.path(), {}, conditions);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  // The text ends at the zero byte after the first variable.
  EXPECT_EQ(dir.read("Kalvero.txt"),
            expected_table(kept_lines(dir, {{"UNIT", {false, true}}, {"OTHER", {true, true}}})));
#endif
}

// A selection file that is a link to the table: its text is what the file
// held when the run began, before the new table truncated it.
TEST(SelectionRun, ALinkToTheTableIsReadBeforeTheTableIsWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX links";
#else
  ScratchDirectory dir;
  write_unit(dir, "UNIT", "UNIT");
  write_unit(dir, "OTHER", "OTHER");
  dir.write("Kalvero.txt", "0,0: UNIT\r\n1,0: OTHER\r\n");
  fs::create_symlink("Kalvero.txt", dir / "Sorvane.cfg");
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"),
            expected_table(kept_lines(dir, {{"UNIT", {false, false}}, {"OTHER", {true, false}}})));
#endif
}

}  // namespace
