// The real program under faults that a real system gives only now and then:
// short reads, a listing that fails part-way, entries of unknown kind, a
// table that cannot be opened again. The fault-injection library is
// preloaded into the built binary.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/entries_not_files.h"
#include "support/expected_table.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::expected_table;
using testing_support::Outcome;
using testing_support::run_kalvero;
using testing_support::ScratchDirectory;
using testing_support::unit_first_line;
using testing_support::unit_second_line;

// The directory's names as readdir() yields them, "." and ".." included.
std::vector<std::string> raw_listing(const ScratchDirectory& dir) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(dir.path().c_str());
  while (const dirent* entry = ::readdir(directory)) names.emplace_back(entry->d_name);
  ::closedir(directory);
  return names;
}

// Settings files named after their units, and a selection file that
// switches one line of some of them off.
struct Shop {
  ScratchDirectory dir;
  const std::set<std::string> units = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT"};
  Shop() {
    for (const std::string& unit : units) dir.write(unit, testing_support::unit_file(unit, 300));
    dir.write("O1001.NC", "%\r\nO1001\r\nM30\r\n%\r\n");
    dir.write("Sorvane.cfg", std::string(5000, ';') + "\r\n0,1: BRAVO\r\n1,0: DELTA\r\n0,0: ECHO\r\n");
  }
  // The lines of the first `count` names of the listing (all by default).
  std::vector<std::string> lines(std::size_t count = static_cast<std::size_t>(-1)) const {
    std::vector<std::string> lines;
    std::vector<std::string> names = raw_listing(dir);
    for (std::size_t i = 0; i < names.size() && i < count; ++i) {
      const std::string& name = names[i];
      if (units.count(name) == 0) continue;
      if (name != "BRAVO" && name != "ECHO") lines.push_back(unit_first_line(name));
      if (name != "DELTA" && name != "ECHO") lines.push_back(unit_second_line(name));
    }
    return lines;
  }
};

Outcome run_with_faults(const ScratchDirectory& dir, std::vector<std::string> faults) {
  testing_support::Conditions conditions;
  conditions.faults = std::move(faults);
  return run_kalvero(dir.path(), {}, conditions);
}

class ShortReads : public testing::TestWithParam<int> {};

TEST_P(ShortReads, GiveTheSameTableAsWholeReads) {
  Shop shop;
  Outcome outcome = run_with_faults(shop.dir, {"KALVERO_FAULT_READ_MAX=" + std::to_string(GetParam())});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(shop.dir.read("Kalvero.txt"), expected_table(shop.lines()));
}

// On a share the heads are read ahead by a pool of threads: the table is
// the serial one, line for line, with reads short or whole.
TEST_P(ShortReads, OnAShareGiveTheSameTable) {
  Shop shop;
  for (int program = 0; program < 300; ++program) {
    shop.dir.write("O" + std::to_string(3000 + program) + ".NC", "%\r\nM30\r\n%\r\n");
  }
  Outcome outcome = run_with_faults(
      shop.dir, {"KALVERO_FAULT_READ_MAX=" + std::to_string(GetParam()), "KALVERO_FAULT_REMOTE=1"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(shop.dir.read("Kalvero.txt"), expected_table(shop.lines()));
}

INSTANTIATE_TEST_SUITE_P(BytesPerRead, ShortReads, testing::Values(1, 3, 50, 90));

class ListingFailure : public testing::TestWithParam<std::size_t> {};

TEST_P(ListingFailure, FinishesTheTableWithWhatWasListedAndSaysSo) {
  Shop shop;
  std::size_t listed = GetParam();
  Outcome outcome =
      run_with_faults(shop.dir, {"KALVERO_FAULT_LISTING_FAILS_AFTER=" + std::to_string(listed)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, testing_support::kDirectoryReadErrorMessage);
  // No earlier table: the table of what was listed is written, and says so.
  EXPECT_EQ(outcome.err, testing_support::why_line(testing_support::kBecauseDirectory,
                                                   testing_support::TableState::kPartial));
  EXPECT_EQ(shop.dir.read("Kalvero.txt"), expected_table(shop.lines(listed)));
  // With an earlier table, that one stays.
  shop.dir.write("Kalvero.txt", "the last good table\r\n");
  outcome = run_with_faults(shop.dir, {"KALVERO_FAULT_LISTING_FAILS_AFTER=" + std::to_string(listed)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, testing_support::kDirectoryReadErrorMessage);
  EXPECT_EQ(outcome.err, testing_support::why_line(testing_support::kBecauseDirectory,
                                                   testing_support::TableState::kKept));
  EXPECT_EQ(shop.dir.read("Kalvero.txt"), "the last good table\r\n");
  EXPECT_EQ(testing_support::new_tables_in(shop.dir), 0u);
}

INSTANTIATE_TEST_SUITE_P(EntriesBeforeTheError, ListingFailure, testing::Values(0, 1, 4, 7));

// The listing and a unit both fail: the directory's message comes first,
// then the file's, and the line on standard error names the first.
TEST(ListingAndFileFailure, SayBothInTheirOrder) {
  Shop shop;
  std::vector<std::string> names = raw_listing(shop.dir);
  std::string unit;
  for (std::size_t i = 0; i < names.size() && i < 6 && unit.empty(); ++i) {
    if (shop.units.count(names[i]) > 0) unit = names[i];
  }
  if (unit.empty()) GTEST_SKIP() << "no unit among the first entries listed";
  Outcome outcome = run_with_faults(
      shop.dir, {"KALVERO_FAULT_LISTING_FAILS_AFTER=6", "KALVERO_FAULT_OPEN_FAILS=" + unit + ":read"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out,
            testing_support::kDirectoryReadErrorMessage + testing_support::kFileReadErrorMessage);
  EXPECT_EQ(outcome.err, testing_support::why_line(testing_support::kBecauseDirectory,
                                                   testing_support::TableState::kPartial));
}

// Nothing but regular files is ever opened, whatever the listing says an
// entry is: a FIFO, a socket, links to devices and to a directory, a
// directory, a dangling link, and a FIFO in the selection file's place.
class NeverOpened : public testing::TestWithParam<bool> {};

TEST_P(NeverOpened, AnythingButARegularFile) {
  ScratchDirectory dir;
  ScratchDirectory log_dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  testing_support::EntriesNotFiles not_files(dir.path());
  ASSERT_EQ(::mkfifo((dir / "Sorvane.cfg").c_str(), 0666), 0);

  std::vector<std::string> faults = {"KALVERO_FAULT_OPEN_LOG=" + (log_dir / "opened").string()};
  if (GetParam()) faults.push_back("KALVERO_FAULT_UNKNOWN_KINDS=1");
  Outcome outcome = run_with_faults(dir, faults);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({unit_first_line("UNIT"), unit_second_line("UNIT")}));
  EXPECT_FALSE(log_dir.exists("opened")) << log_dir.read("opened");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NeverOpened, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "AllUnknownToTheListing" : "AsTheListingReportsThem";
                         });

class TableInTheWayOfADevice : public testing::TestWithParam<const char*> {};

TEST_P(TableInTheWayOfADevice, IsNeverOpened) {
  ScratchDirectory dir;
  ScratchDirectory log_dir;
  if (std::string(GetParam()) == "fifo") {
    ASSERT_EQ(::mkfifo((dir / "Kalvero.txt").c_str(), 0666), 0);
  } else {
    fs::create_symlink("/dev/null", dir / "Kalvero.txt");
  }
  Outcome outcome = run_with_faults(dir, {"KALVERO_FAULT_OPEN_LOG=" + (log_dir / "opened").string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCannotOpenMessage);
  EXPECT_FALSE(log_dir.exists("opened")) << log_dir.read("opened");
}

INSTANTIATE_TEST_SUITE_P(Kinds, TableInTheWayOfADevice, testing::Values("fifo", "device"));

// The new table cannot be made (a failing disk, not a lack of rights): the
// run says it cannot open the table and fails, and the last table stays.
TEST(TableCreationFailure, IsReportedAndLeavesTheLastTable) {
  Shop shop;
  shop.dir.write("Kalvero.txt", "the last good table\r\n");
  Outcome outcome = run_with_faults(shop.dir, {"KALVERO_FAULT_OPEN_FAILS=Kalvero.txt.kalvero-new:create"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, testing_support::kCannotOpenMessage);
  EXPECT_EQ(outcome.err, testing_support::why_line(testing_support::kBecauseTableIoError,
                                                   testing_support::TableState::kKept));
  EXPECT_EQ(shop.dir.read("Kalvero.txt"), "the last good table\r\n");
  EXPECT_EQ(testing_support::new_tables_in(shop.dir), 0u);
}

}  // namespace
