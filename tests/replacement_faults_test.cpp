// The replacement of the table, failed or disturbed at its single calls
// through the platform's table of system calls: what another program does
// at that very moment, a stop at every call, a rename that cannot be made,
// a copy in place that fails.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/platform.h"
#include "support/expected_table.h"
#include "support/fault_seam.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::expected_table;
using testing_support::Fault;
using testing_support::FaultSeam;
using testing_support::ScratchDirectory;
using testing_support::unit_file;

const std::string kLastTable = "the table of the last good run\r\n";
const std::string kUnitTable =
    expected_table({testing_support::unit_first_line("UNIT"), testing_support::unit_second_line("UNIT")});
const std::string kNewTable = "Kalvero.txt.kalvero-new";

struct RunResult {
  int status;
  std::string console;
};

RunResult run_in(const ScratchDirectory& dir, FaultSeam& seam) {
  testing_support::InDirectory in(dir.path());
  int status = app::run(0);
  return {status, seam.console()};
}

std::string this_runs_new_table(const ScratchDirectory& dir) {
  for (const std::string& name : dir.names_in_order()) {
    if (testing_support::is_new_table_name(name)) return name;
  }
  return std::string();
}

// A rename that cannot be made has the table written in place.
class RenameRefused : public testing::TestWithParam<Fault> {};

TEST_P(RenameRefused, WritesTheTableInPlace) {
  for (bool last_table : {true, false}) {
    ScratchDirectory dir;
    dir.write("UNIT", unit_file("UNIT"));
    if (last_table) dir.write("Kalvero.txt", kLastTable);
    FaultSeam seam;
    seam.arm_for_file(kNewTable, "rename", GetParam());
    RunResult run = run_in(dir, seam);
    EXPECT_EQ(run.status, 0) << last_table;
    EXPECT_EQ(run.console, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
    EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
    EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, RenameRefused,
                         testing::Values(Fault::kBusy, Fault::kNoSuchCall, Fault::kNotSupported,
                                         Fault::kCrossDevice, Fault::kInvalid, Fault::kDenied,
                                         Fault::kNotPermitted),
                         [](const testing::TestParamInfo<Fault>& param) {
                           return testing_support::fault_name(param.param);
                         });

// The copy in place fails: the run says so, never success.
struct CopyFault {
  const char* what;
  const char* file;
  const char* call;
  Fault fault;
  bool cannot_open;  // the cannot-open message, not the write error's
};

void PrintTo(const CopyFault& c, std::ostream* out) { *out << c.what; }

class CopyInPlace : public testing::TestWithParam<CopyFault> {};

// No earlier table: its probe for writing is not the call that fails.
TEST_P(CopyInPlace, FailsWithItsOwnMessage) {
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  FaultSeam seam;
  seam.arm_for_file(kNewTable, "rename", Fault::kBusy);
  seam.also_fail(GetParam().file, GetParam().call, GetParam().fault);
  RunResult run = run_in(dir, seam);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, testing_support::kNotFoundMessage + (GetParam().cannot_open
                                                                  ? testing_support::kCannotOpenMessage
                                                                  : testing_support::kWriteErrorMessage));
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CopyInPlace,
    testing::Values(CopyFault{"OpeningTheTable", "Kalvero.txt", "open", Fault::kIoError, true},
                    CopyFault{"ReadingTheNewTable", "(a copy)", "read", Fault::kIoError, false},
                    CopyFault{"WritingTheTable", "Kalvero.txt", "write", Fault::kNoSpace, false},
                    CopyFault{"ClosingTheTable", "Kalvero.txt", "close", Fault::kIoError, false}),
    [](const testing::TestParamInfo<CopyFault>& param) { return std::string(param.param.what); });

// A table written in place from the start (a link) whose closing fails.
TEST(ReplacementFaults, AFailedCloseOfATableWrittenInPlaceIsAWriteError) {
  ScratchDirectory dir;
  ScratchDirectory elsewhere;
  dir.write("UNIT", unit_file("UNIT"));
  elsewhere.write("table.txt", kLastTable);
  fs::create_symlink(elsewhere / "table.txt", dir / "Kalvero.txt");
  FaultSeam seam;
  seam.arm_for_file("Kalvero.txt", "close", Fault::kIoError);
  RunResult run = run_in(dir, seam);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, testing_support::kNotFoundMessage + testing_support::kWriteErrorMessage);
}

// Another user who may rename in the directory puts a file of theirs under
// the new table's name just before it is put in place: that file never
// becomes the table, and the run fails.
TEST(ReplacementFaults, AFileSwappedInUnderTheNewTablesNameIsNeverPlaced) {
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  dir.write("PLANTED", "another user's file\r\n");
  FaultSeam seam;
  seam.arm(0, Fault::kIoError);
  seam.before_call(kNewTable, "lstat",
                   [&dir] { fs::rename(dir / "PLANTED", dir / this_runs_new_table(dir)); });
  RunResult run = run_in(dir, seam);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, testing_support::kNotFoundMessage + testing_support::kWriteErrorMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), kLastTable);
}

// Another run removes the leftovers of killed runs just as this run puts
// its new table in place: the lock, held past the closing, keeps it.
TEST(ReplacementFaults, AnotherRunsCleaningNeverRemovesANewTableBeingPlaced) {
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  FaultSeam seam;
  seam.arm(0, Fault::kIoError);
  bool removed = true;
  seam.before_call(kNewTable, "rename", [&dir, &removed] {
    platform::Listing listing;
    listing.add(this_runs_new_table(dir), std::string_view(), std::string_view(), platform::EntryKind::kFile);
    removed = platform::remove_leftover(listing[0]);
  });
  RunResult run = run_in(dir, seam);
  EXPECT_FALSE(removed);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
}

// The new table reaches the disk before it takes the old one's name.
TEST(ReplacementFaults, TheNewTableIsFlushedBeforeItIsPlaced) {
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  FaultSeam seam;
  seam.arm(0, Fault::kIoError);
  ASSERT_EQ(run_in(dir, seam).status, 0);
  std::vector<std::string> calls = seam.calls_made();
  auto flushed = std::find(calls.begin(), calls.end(), "fdatasync " + kNewTable);
  auto renamed = std::find(calls.begin(), calls.end(), "rename " + kNewTable);
  ASSERT_NE(renamed, calls.end());
  EXPECT_LT(flushed, renamed) << "no fdatasync of the new table before its rename";
}

// A group that this user cannot give the new table: written in place,
// group and all.
TEST(ReplacementFaults, AGroupThatCannotBeGivenHasTheTableWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the table a group";
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  ASSERT_EQ(::chown((dir / "Kalvero.txt").c_str(), static_cast<uid_t>(-1), 65534), 0);
  FaultSeam seam;
  seam.arm_for_file(kNewTable, "fchown", Fault::kNotPermitted);
  RunResult run = run_in(dir, seam);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  struct stat status {};
  ASSERT_EQ(::stat((dir / "Kalvero.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

// Ctrl+C at every call of a run (as it is made, and as an opening
// returns), in a child forked for each: before the new table is in place
// the run stops with the signal's status, the last table whole and no new
// table left; once it is in place, the run finishes and says so.
class StopAtEveryCall : public testing::TestWithParam<Fault> {};

TEST_P(StopAtEveryCall, LeavesNothingHalfDone) {
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  std::size_t calls = 0;
  {
    dir.write("Kalvero.txt", kLastTable);
    FaultSeam seam;
    seam.arm(0, Fault::kIoError);
    ASSERT_EQ(run_in(dir, seam).status, 0);
    calls = seam.calls();
  }
  std::size_t stopped = 0;
  std::size_t finished = 0;
  for (std::size_t k = 1; k <= calls; ++k) {
    dir.write("Kalvero.txt", kLastTable);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FaultSeam seam;
      seam.arm(k, GetParam());
      testing_support::InDirectory in(dir.path());
      _exit(app::run(0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(testing_support::new_tables_in(dir), 0u) << "stopped at call " << k;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGINT) << "stopped at call " << k;
      EXPECT_EQ(dir.read("Kalvero.txt"), kLastTable) << "stopped at call " << k;
      ++stopped;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "stopped at call " << k;
      EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable) << "stopped at call " << k;
      ++finished;
    }
  }
  EXPECT_GT(stopped, 0u);
  EXPECT_GT(finished, 0u) << "a stop after the rename must let the run finish";
}

INSTANTIATE_TEST_SUITE_P(Stops, StopAtEveryCall, testing::Values(Fault::kStopped, Fault::kStoppedAfter),
                         [](const testing::TestParamInfo<Fault>& param) {
                           return param.param == Fault::kStopped ? std::string("AsTheCallIsMade")
                                                                 : std::string("AsAnOpeningReturns");
                         });

}  // namespace

#endif  // _WIN32
