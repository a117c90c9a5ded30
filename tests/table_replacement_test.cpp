// The table takes the last table's place only once it is whole: a failed,
// interrupted or concurrent run leaves the last good table as it was, and
// where a new file would change what the shop relies on, the table is
// written in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_table.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::expected_table;
using testing_support::Outcome;
using testing_support::run_kalvero;
using testing_support::ScratchDirectory;
using testing_support::unit_file;

const std::string kLastTable = "the table of the last good run\r\n";
const std::string kUnitTable =
    expected_table({testing_support::unit_first_line("UNIT"), testing_support::unit_second_line("UNIT")});

#ifdef _WIN32
#define POSIX_ONLY() GTEST_SKIP() << "needs POSIX links, owners, signals or limits"
#else
#define POSIX_ONLY() (void)0
#endif

#ifndef _WIN32
bool running_as_root() { return ::geteuid() == 0; }
#endif

// A table that cannot be written to its end: the write error, and the last
// table as it was, with no new file left. On a share, where a pool of
// threads reads ahead, the scan stops early and the pool with it.
struct WriteLimitCase {
  const char* what;
  int units;
  std::uint64_t limit;
  bool share;
};

void PrintTo(const WriteLimitCase& c, std::ostream* os) { *os << c.what; }

class FailedWrite : public testing::TestWithParam<WriteLimitCase> {};

TEST_P(FailedWrite, LeavesTheLastTable) {
  POSIX_ONLY();
  ScratchDirectory dir;
  for (int i = 0; i < GetParam().units; ++i) dir.write("UNIT" + std::to_string(i), unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  testing_support::Conditions conditions;
  conditions.file_size_limit = GetParam().limit;
  if (GetParam().share) conditions.faults = {"KALVERO_FAULT_REMOTE=1"};
  Outcome outcome = run_kalvero(dir.path(), {}, conditions);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kWriteErrorMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), kLastTable);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

INSTANTIATE_TEST_SUITE_P(FileSizeLimit, FailedWrite,
                         testing::Values(WriteLimitCase{"in the lines", 30, 1000, false},
                                         WriteLimitCase{"in the grouped copy", 30, 83 + 81 * 60 + 500, false},
                                         // More than one 64 KiB piece of lines: the first write
                                         // fails while the pool still reads hundreds of files ahead.
                                         WriteLimitCase{"on a share, long before the listing's end", 600,
                                                        10000, true}));

TEST(TableReplacement, KeepsTheLastTablesPermissionsAndGroup) {
  POSIX_ONLY();
#ifndef _WIN32
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  for (fs::perms mode : {fs::perms(0640), fs::perms(0604), fs::perms(0600)}) {
    fs::permissions(dir / "Kalvero.txt", mode);
    Outcome outcome = run_kalvero(dir.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
    EXPECT_EQ(fs::status(dir / "Kalvero.txt").permissions(), mode);
  }
  // And its group, where this user may give it (root may give any).
  if (running_as_root()) {
    ASSERT_EQ(::chown((dir / "Kalvero.txt").c_str(), static_cast<uid_t>(-1), 65534), 0);
    EXPECT_EQ(run_kalvero(dir.path()).status, 0);
    struct stat status {};
    ASSERT_EQ(::stat((dir / "Kalvero.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  }
#endif
}

// Where a new file would change what the shop relies on, the table is
// written in place, as a plain rewrite would write it.
TEST(TableInPlace, ALinkIsWrittenThroughAndStaysALink) {
  POSIX_ONLY();
  ScratchDirectory dir;
  ScratchDirectory elsewhere;
  dir.write("UNIT", unit_file("UNIT"));
  elsewhere.write("table.txt", kLastTable);
  fs::create_symlink(elsewhere / "table.txt", dir / "Kalvero.txt");
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "Kalvero.txt"));
  EXPECT_EQ(elsewhere.read("table.txt"), kUnitTable);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

TEST(TableInPlace, EveryNameOfAFileOfSeveralLinksSeesTheNewTable) {
  POSIX_ONLY();
  ScratchDirectory dir;
  ScratchDirectory elsewhere;
  dir.write("UNIT", unit_file("UNIT"));
  elsewhere.write("published.txt", kLastTable);
  fs::create_hard_link(elsewhere / "published.txt", dir / "Kalvero.txt");
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  EXPECT_EQ(elsewhere.read("published.txt"), kUnitTable);
  EXPECT_EQ(fs::hard_link_count(dir / "Kalvero.txt"), 2u);
}

TEST(TableInPlace, AnotherUsersTableKeepsItsOwner) {
  POSIX_ONLY();
#ifndef _WIN32
  if (!running_as_root()) GTEST_SKIP() << "needs root to give the table to another user";
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  ASSERT_EQ(::chown((dir / "Kalvero.txt").c_str(), 65534, 65534), 0);
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  struct stat status {};
  ASSERT_EQ(::stat((dir / "Kalvero.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
#endif
}

// An unprivileged user in a directory where no file can be made, whose
// table is writable: written in place. And a file of the directory denied
// to this user is passed over without a message, not taken for a failure.
TEST(TableInPlace, ADirectoryWhereNoFileCanBeMadeAndAFileDeniedToTheUser) {
  POSIX_ONLY();
#ifndef _WIN32
  if (!running_as_root()) GTEST_SKIP() << "needs root to run the program as another user";
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("DENIED", unit_file("DENIED"));
  dir.write("Kalvero.txt", kLastTable);
  fs::permissions(dir / "DENIED", fs::perms::none);
  fs::permissions(dir / "Kalvero.txt", fs::perms(0666));
  fs::permissions(dir.path(), fs::perms(0555));
  testing_support::Conditions conditions;
  conditions.as_nobody = true;
  Outcome outcome = run_kalvero(dir.path(), {}, conditions);
  fs::permissions(dir.path(), fs::perms(0755));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
#endif
}

#ifndef _WIN32
// Stopped part-way while a read waits on a share that stopped answering:
// the new table is removed, the last table stays, and the program ends as
// the signal asks, however many threads wait in their reads.
struct InterruptCase {
  int signal;
  const char* name;
  bool share;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name << (c.share ? " on a share" : ""); }

class Interrupted : public testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, LeavesTheLastTableAndNoNewFile) {
  ScratchDirectory dir;
  ScratchDirectory marks;
  for (int i = 0; i < 40; ++i) dir.write("UNIT" + std::to_string(i), unit_file("UNIT"));
  dir.write("HANGS", unit_file("HANGS"));
  dir.write("Kalvero.txt", kLastTable);
  testing_support::Conditions conditions;
  conditions.faults = {"KALVERO_FAULT_READ_HANGS=HANGS",
                       "KALVERO_FAULT_HANG_MARK=" + (marks / "hanging").string()};
  if (GetParam().share) conditions.faults.push_back("KALVERO_FAULT_REMOTE=1");
  conditions.signal_when = marks / "hanging";
  conditions.signal = GetParam().signal;
  Outcome outcome = run_kalvero(dir.path(), {}, conditions);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 128 + GetParam().signal);
  EXPECT_EQ(dir.read("Kalvero.txt"), kLastTable);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    testing::Values(InterruptCase{SIGINT, "SIGINT", false}, InterruptCase{SIGINT, "SIGINT", true},
                    InterruptCase{SIGTERM, "SIGTERM", false}, InterruptCase{SIGTERM, "SIGTERM", true},
                    InterruptCase{SIGHUP, "SIGHUP", false}, InterruptCase{SIGHUP, "SIGHUP", true}),
    [](const testing::TestParamInfo<InterruptCase>& param) {
      return std::string(param.param.name) + (param.param.share ? "OnAShare" : "Local");
    });
#endif

// Two runs at once in one directory, slowed down so that they overlap: each
// writes a new table of its own, both end whole, and the table is whole.
TEST(TableReplacement, TwoRunsAtOnceBothEndWhole) {
  POSIX_ONLY();
  ScratchDirectory dir;
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    dir.write("UNIT" + std::to_string(i), unit_file("UNIT"));
    lines.push_back(testing_support::unit_first_line("UNIT"));
    lines.push_back(testing_support::unit_second_line("UNIT"));
  }
  const std::string table = expected_table(lines);
  testing_support::Conditions conditions;
  conditions.faults = {"KALVERO_FAULT_READ_MAX=1"};
  for (int round = 0; round < 6; ++round) {
    dir.write("Kalvero.txt", kLastTable);
    Outcome first;
    Outcome second;
    std::thread other([&] { second = run_kalvero(dir.path(), {}, conditions); });
    first = run_kalvero(dir.path(), {}, conditions);
    other.join();
    for (const Outcome* outcome : {&first, &second}) {
      EXPECT_EQ(outcome->status, 0);
      EXPECT_EQ(outcome->out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
    }
    EXPECT_EQ(dir.read("Kalvero.txt"), table);
    EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
  }
}

}  // namespace
