// Every file and directory call of a run, failed in turn with every fault
// the platform gives: the run must end in one of its good outcomes, never
// in a table that says it is complete and is not. The faults are made in
// this process, through the platform layer's table of system calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/run.h"
#include "support/expected_table.h"
#include "support/fault_seam.h"
#include "support/scratch_directory.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testing_support::expected_table;
using testing_support::Fault;
using testing_support::FaultSeam;
using testing_support::ScratchDirectory;

const std::string kPreviousTable = "the table of the last good run\r\n";
const std::string kSelection = "; b1,b2: file\r\n0,1: BRAVO\r\n";

enum class ShopKind { kWithSelection, kWithoutSelection, kEmpty };

std::string shop_name(ShopKind kind);
void PrintTo(ShopKind kind, std::ostream* out) { *out << shop_name(kind); }

// A small shop: three settings files, a link to one of them, a part
// program, a note, the table of an earlier run and, in the first kind, a
// Sorvane.cfg that switches BRAVO's first line off.
class Shop {
 public:
  explicit Shop(ShopKind kind)
      : selection_(kind == ShopKind::kWithSelection), empty_(kind == ShopKind::kEmpty) {
    if (!empty_) {
      for (const char* unit : {"ALPHA", "BRAVO", "CHARLIE"}) {
        dir_.write(unit, testing_support::unit_file(unit));
        units_[unit] = unit;
      }
      dir_.write("O1001.NC", "%\r\nO1001\r\nG0 X0 Y0\r\nM30\r\n%\r\n");
      dir_.write("notes.txt", "spindle 3 serviced");
      // Enough entries that a share's pool reads them with several threads.
      for (int program = 0; program < 16; ++program) {
        dir_.write("O2" + std::to_string(100 + program) + ".NC", "%\r\nM30\r\n%\r\n");
      }
      std::error_code no_links;  // where the platform has none, the shop has none
      std::filesystem::create_symlink("CHARLIE", dir_ / "LINK", no_links);
      if (!no_links) units_["LINK"] = "CHARLIE";
      if (selection_) dir_.write("Sorvane.cfg", kSelection);
    }
    reset();
    names_ = dir_.names_in_order();
  }

  const ScratchDirectory& dir() const { return dir_; }
  bool has_selection() const { return selection_; }
  // What a run finds before it starts: the earlier table, or nothing.
  void reset() const {
    for (const std::string& name : dir_.names_in_order()) {
      if (testing_support::is_new_table_name(name)) std::filesystem::remove(dir_ / name);
    }
    if (empty_) {
      std::filesystem::remove(dir_ / "Kalvero.txt");
    } else {
      dir_.write("Kalvero.txt", kPreviousTable);
    }
  }
  std::string table_before() const { return empty_ ? std::string() : kPreviousTable; }
  std::string table_now() const {
    return dir_.exists("Kalvero.txt") ? dir_.read("Kalvero.txt") : std::string();
  }

  // The table of the first `listed` entries but `left_out`, with or without
  // the selection file's switches.
  std::string table(bool switched, std::size_t listed = std::string::npos,
                    std::size_t left_out = std::string::npos) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < names_.size() && i < listed; ++i) {
      auto unit = units_.find(names_[i]);
      if (i == left_out || unit == units_.end()) continue;
      if (!switched || names_[i] != "BRAVO") lines.push_back(testing_support::unit_first_line(unit->second));
      lines.push_back(testing_support::unit_second_line(unit->second));
    }
    return expected_table(lines);
  }
  std::size_t entries() const { return names_.size(); }

 private:
  ScratchDirectory dir_;
  bool selection_;
  bool empty_;
  std::map<std::string, std::string> units_;  // file name: unit name
  std::vector<std::string> names_;            // as the directory lists them
};

struct RunResult {
  int status = -1;
  std::string console;
  std::string error_console;
  std::string table;
  std::string failed_call;  // "" when the fault hit nothing it could fail
  std::string failed_file;  // the file it was made on; "" for the listing
  long open_handles = 0;
  bool new_table_left = false;
};

RunResult run_in(const Shop& shop, FaultSeam& seam) {
  shop.reset();
  RunResult run;
  {
    testing_support::InDirectory in(shop.dir().path());
    run.status = app::run(0);
  }
  run.console = seam.console();
  run.error_console = seam.error_console();
  run.table = shop.table_now();
  run.failed_call = seam.failed_call();
  run.failed_file = seam.failed_file();
  run.open_handles = seam.open_handles();
  run.new_table_left = testing_support::new_tables_in(shop.dir()) > 0;
  return run;
}

bool is_one_of_the_tables(const Shop& shop, const std::string& table, bool prefixes) {
  for (std::size_t i = 0; i <= shop.entries(); ++i) {
    bool switched = shop.has_selection();
    if (table == (prefixes ? shop.table(switched, i) : shop.table(switched, std::string::npos, i)))
      return true;
  }
  return false;
}

bool is_listing_call(const std::string& call) {
  return call == "opendir" || call == "readdir" || call == "closedir" || call == "FindFirstFileW" ||
         call == "FindNextFileW" || call == "FindClose" || call == "GetCurrentDirectoryW";
}

bool is_opening(const std::string& call) {
  return call == "open" || call == "stat" || call == "lstat" || call == "CreateFileW" ||
         call == "GetFileAttributesW";
}

// The table the run writes when the entry `file` is passed over.
std::string table_without(const Shop& shop, const std::string& file) {
  std::vector<std::string> names = shop.dir().names_in_order();
  auto at = std::find(names.begin(), names.end(), file);
  return shop.table(shop.has_selection(), std::string::npos,
                    at == names.end() ? std::string::npos : static_cast<std::size_t>(at - names.begin()));
}

// What a run that completes may have met: nothing, or a fault it overcame.
std::string judge_completed(const Shop& shop, Fault fault, const RunResult& run, bool reported_absent) {
  using namespace testing_support;
  const std::string& call = run.failed_call;
  const std::string& file = run.failed_file;
  bool exact = reported_absent == !shop.has_selection() && run.table == shop.table(shop.has_selection());
  if (call.empty() || fault == Fault::kInterrupted) return exact ? "" : "exit 0 without the exact table";
  // A thread that could not start leaves the reading to the others; the
  // copy of the new table's descriptor that held its lock is closed after
  // the table is in place, and loses nothing.
  bool overcome = (call == "pthread_create" || call == "CreateThread") ||
                  (call == "close" && file == "(a copy)") ||
                  // A file system without locks: the table is written in place.
                  (call == "flock" && fault == Fault::kNoLocks);
  if (overcome) return exact ? "" : "exit 0 without the exact table";
  // A new table that may not take the old one's place is written in place.
  bool refused = call == "rename" || call == "ReplaceFileW" || call == "MoveFileExW";
  if (!means_absent(fault) || !(is_opening(call) || refused)) return "an error passed for success";
  // Not there when the selection is read: absent; when it is scanned as an
  // entry: passed over.
  if (file == "Sorvane.cfg" && reported_absent) {
    return run.table == shop.table(false) ? "" : "a selection file not there was not absent";
  }
  // The table written in place, or an entry passed over.
  if (reported_absent != !shop.has_selection()) return "the selection file reported absent wrongly";
  if (run.table == shop.table(shop.has_selection()) || run.table == table_without(shop, file)) return "";
  return "exit 0 with a table that lacks more than the entry that was not there";
}

// "" when the run ended well for the fault it met; what is wrong otherwise.
std::string judge(const Shop& shop, Fault fault, const RunResult& run) {
  using namespace testing_support;
  if (run.open_handles != 0) return "left " + std::to_string(run.open_handles) + " files or listings open";
  const std::string& call = run.failed_call;
  const std::string& file = run.failed_file;
  // A new table locked by another run is that run's to finish.
  bool held_by_another_run = fault == Fault::kLocked && (call == "flock" || call == "CreateFileW");
  if (run.new_table_left && !held_by_another_run) return "left the new table behind";
  bool reported_absent = run.console.compare(0, kNotFoundMessage.size(), kNotFoundMessage) == 0;
  std::string rest = reported_absent ? run.console.substr(kNotFoundMessage.size()) : run.console;
  if (run.status == 0) {
    if (rest != kCompletedMessage) return "exit 0 with other messages";
    if (!run.error_console.empty()) return "exit 0 with a line on standard error";
    return judge_completed(shop, fault, run, reported_absent);
  }
  if (run.status != 1) return "exit status " + std::to_string(run.status);
  // Every failure says why, in one line on standard error.
  if (run.error_console.empty() || run.error_console.find('\n') != run.error_console.size() - 1) {
    return "exit 1 without one line on standard error";
  }
  if (call.empty() || fault == Fault::kInterrupted) return "exit 1 where the fault should have been overcome";
  // An entry that is not there, or not for this user, is passed over.
  bool entry = file != "Sorvane.cfg" && file != kTableName && file != kNewTableName && !file.empty();
  if (means_absent(fault) && is_opening(call) && entry) return "an entry not there failed the run";
  if (reported_absent != !shop.has_selection() && rest != kSelectionReadErrorMessage) {
    return "the selection file reported absent wrongly";
  }
  if (rest == kSelectionReadErrorMessage) {
    if (file != "Sorvane.cfg") return "a selection read error for another file";
    return run.table == shop.table_before() ? "" : "the last good table was touched";
  }
  if (rest == kOutOfMemoryMessage) {
    if (fault != Fault::kNoMemory) return "out of memory without a lack of memory";
    return run.table == shop.table_before() ? "" : "the last good table was touched";
  }
  if (rest == kCannotOpenMessage || rest == kWriteErrorMessage) {
    // The new table's own failures: it is left unfinished, removed, and the
    // last good table stays. Its reading back cannot open it; its writing
    // fails to write.
    // "(a copy)": the copy of the new table's descriptor that holds its lock.
    if (file != kTableName && file != kNewTableName && file != "(a copy)") {
      return "a table failure for another file";
    }
    if (call == "read" || call == "ReadFile") {
      if (rest != kCannotOpenMessage) return "a failed read-back reported as a write error";
    }
    if (call == "write" || call == "WriteFile") {
      if (rest != kWriteErrorMessage) return "a failed write reported as a failed opening";
    }
    return run.table == shop.table_before() ? "" : "the last good table was touched";
  }
  if (rest == kDirectoryReadErrorMessage) {
    if (!is_listing_call(call)) return "a directory read error for a file";
    if (!shop.table_before().empty())
      return run.table == shop.table_before() ? "" : "the last table was not kept";
    return is_one_of_the_tables(shop, run.table, true) ? "" : "not the table of the entries listed";
  }
  if (rest == kFileReadErrorMessage || rest == kFileReadErrorTableKeptMessage) {
    if (file.empty() || file == kNewTableName) return "a file read error for no entry";
    // The last table stays where there is one; else the table of every
    // other entry is written.
    if (rest == kFileReadErrorTableKeptMessage) {
      return run.table == shop.table_before() && !shop.table_before().empty() ? ""
                                                                              : "the last table was not kept";
    }
    if (!shop.table_before().empty()) return "a last table replaced by one without an entry";
    return run.table == table_without(shop, file) ? "" : "not the table of every other entry";
  }
  return "exit 1 without one failure message";
}

// Local (the heads read one by one) or remote (read ahead by the pool, in
// an order of calls that changes from run to run).
enum class Reading { kSerial, kConcurrent };

std::string reading_name(Reading reading);
void PrintTo(Reading reading, std::ostream* out) { *out << reading_name(reading); }

class FaultSweep : public testing::TestWithParam<std::tuple<ShopKind, Reading>> {};

TEST_P(FaultSweep, EveryCallFailedInTurnEndsInAGoodOutcome) {
  Shop shop(std::get<0>(GetParam()));
  FaultSeam seam;
  seam.pretend_remote(std::get<1>(GetParam()) == Reading::kConcurrent);
  seam.arm(0, Fault::kIoError);
  RunResult clean = run_in(shop, seam);
  ASSERT_EQ(clean.status, 0) << clean.console;
  ASSERT_EQ(clean.table, shop.table(shop.has_selection()));
  std::size_t calls = seam.calls();
  ASSERT_GT(calls, 5u);
  if (std::get<1>(GetParam()) == Reading::kConcurrent && std::get<0>(GetParam()) != ShopKind::kEmpty) {
    ASSERT_GT(seam.threads_seen(), 1u) << "the heads were not read by a pool";
  }

  std::vector<std::string> wrong;
  std::size_t faulted = 0;
  for (Fault fault : testing_support::platform_faults()) {
    for (std::size_t k = 1; k <= calls; ++k) {
      seam.arm(k, fault);
      RunResult run = run_in(shop, seam);
      ++faulted;
      std::string verdict = judge(shop, fault, run);
      if (verdict.empty()) continue;
      std::ostringstream out;
      out << "call " << k << " (" << run.failed_call << " " << run.failed_file << ") "
          << testing_support::fault_name(fault) << ": " << verdict << ", exit " << run.status;
      wrong.push_back(out.str());
    }
  }
  std::string first_few;
  for (std::size_t i = 0; i < wrong.size() && i < 5; ++i) first_few += "\n  " + wrong[i];
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << faulted << " runs ended wrong:" << first_few;
}

std::string shop_name(ShopKind kind) {
  switch (kind) {
    case ShopKind::kWithSelection:
      return "WithSelection";
    case ShopKind::kWithoutSelection:
      return "WithoutSelection";
    case ShopKind::kEmpty:
      return "Empty";
  }
  return "";
}

std::string reading_name(Reading reading) { return reading == Reading::kSerial ? "Serial" : "Concurrent"; }

INSTANTIATE_TEST_SUITE_P(Shops, FaultSweep,
                         testing::Combine(testing::Values(ShopKind::kWithSelection,
                                                          ShopKind::kWithoutSelection, ShopKind::kEmpty),
                                          testing::Values(Reading::kSerial, Reading::kConcurrent)),
                         [](const testing::TestParamInfo<std::tuple<ShopKind, Reading>>& param) {
                           return shop_name(std::get<0>(param.param)) +
                                  reading_name(std::get<1>(param.param));
                         });

#ifndef _WIN32
// The process dies at every call in turn, as by SIGKILL or a power cut, in
// a child forked for each call: afterwards the table is the last one or the
// whole new one, never anything else, and at most one new table is left
// behind, however many runs died.
class CrashSweep : public testing::TestWithParam<std::tuple<ShopKind, Reading>> {};

TEST_P(CrashSweep, EveryCallKilledInTurnLeavesAWholeTable) {
  Shop shop(std::get<0>(GetParam()));
  bool remote = std::get<1>(GetParam()) == Reading::kConcurrent;
  // The shop's own files, which no run may add to or take from.
  auto shops_files = [&shop] {
    std::vector<std::string> names = shop.dir().names_in_order();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) {
                                 return name == testing_support::kTableName ||
                                        testing_support::is_new_table_name(name);
                               }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> names_before = shops_files();
  std::size_t calls = 0;
  {
    FaultSeam seam;
    seam.pretend_remote(remote);
    RunResult clean = run_in(shop, seam);
    ASSERT_EQ(clean.status, 0) << clean.console;
    calls = seam.calls();
  }
  shop.reset();
  const std::string whole = shop.table(shop.has_selection());
  std::size_t killed = 0;
  for (std::size_t k = 1; k <= calls; ++k) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FaultSeam seam;
      seam.pretend_remote(remote);
      seam.arm(k, Fault::kCrash);
      testing_support::InDirectory in(shop.dir().path());
      _exit(app::run(0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killed;
    std::string table = shop.table_now();
    EXPECT_TRUE(table == shop.table_before() || table == whole) << "killed at call " << k << ":\n" << table;
    EXPECT_EQ(shops_files(), names_before) << "killed at call " << k;
    // However many runs were killed, one new table at most is left.
    EXPECT_LE(testing_support::new_tables_in(shop.dir()), 1u) << "killed at call " << k;
  }
  // The pool's threads make their calls in no fixed order: most calls, not
  // every one, come before the run's end.
  EXPECT_GT(killed, calls / 2);
}

INSTANTIATE_TEST_SUITE_P(Shops, CrashSweep,
                         testing::Combine(testing::Values(ShopKind::kWithSelection, ShopKind::kEmpty),
                                          testing::Values(Reading::kSerial, Reading::kConcurrent)),
                         [](const testing::TestParamInfo<std::tuple<ShopKind, Reading>>& param) {
                           return shop_name(std::get<0>(param.param)) +
                                  reading_name(std::get<1>(param.param));
                         });
#endif

// One fault on one file, whatever the order of the calls: what each kind
// of fault does, spelled out.
struct FileFault {
  const char* file;
  const char* call;
  Fault fault;
  const char* outcome;
};

void PrintTo(const FileFault& c, std::ostream* out) {
  *out << c.call << " of " << c.file << " fails with " << testing_support::fault_name(c.fault);
}

const FileFault kFileFaults[] = {
    // A unit that cannot be read: the last table, whole, stays.
    {"BRAVO", "read", Fault::kIoError, "the last table stays, the run fails"},
    {"BRAVO", "open", Fault::kIoError, "the last table stays, the run fails"},
    {"BRAVO", "close", Fault::kIoError, "the last table stays, the run fails"},
    {"BRAVO", "open", Fault::kNotThere, "BRAVO left out, the run succeeds"},
    {"BRAVO", "read", Fault::kOneByte, "the exact table"},
    {"BRAVO", "open", Fault::kInterrupted, "the exact table"},
    {"BRAVO", "open", Fault::kDenied, "BRAVO left out, the run succeeds"},
    {"Sorvane.cfg", "read", Fault::kIoError, "no table, the run fails"},
    {"Sorvane.cfg", "open", Fault::kNotThere, "every line, the run succeeds"},
    // There but denied, locked or held: the shop's switches are not lost.
    {"Sorvane.cfg", "open", Fault::kDenied, "no table, the run fails"},
    {"Sorvane.cfg", "open", Fault::kLocked, "no table, the run fails"},
    {"Sorvane.cfg", "open", Fault::kShared, "no table, the run fails"},
    // The new table's own failures, each with its own message.
    {"Kalvero.txt.kalvero-new", "open", Fault::kIoError, "cannot open, the last table stays"},
    {"Kalvero.txt.kalvero-new", "read", Fault::kIoError, "cannot open, the last table stays"},
    {"Kalvero.txt.kalvero-new", "write", Fault::kNoSpace, "write error, the last table stays"},
    {"Kalvero.txt.kalvero-new", "close", Fault::kIoError, "write error, the last table stays"},
    // Another run holds the new table; a file system without locks has
    // the table written in place.
    {"Kalvero.txt.kalvero-new", "flock", Fault::kLocked, "cannot open, the last table stays"},
    {"Kalvero.txt.kalvero-new", "flock", Fault::kNoLocks, "the exact table"},
};

class OneFileFaults : public testing::TestWithParam<std::tuple<FileFault, Reading>> {};

TEST_P(OneFileFaults, EndAsTheirKindWants) {
  const FileFault& c = std::get<0>(GetParam());
  Shop shop(ShopKind::kWithSelection);
  FaultSeam seam;
  seam.pretend_remote(std::get<1>(GetParam()) == Reading::kConcurrent);
  std::vector<Fault> faults = testing_support::platform_faults();
  if (std::find(faults.begin(), faults.end(), c.fault) == faults.end()) GTEST_SKIP() << "no such fault here";
#ifdef _WIN32
  if (std::string(c.call) == "flock") GTEST_SKIP() << "Windows holds a file by its sharing, not by a lock";
#endif
  seam.arm_for_file(c.file, c.call, c.fault);
  RunResult run = run_in(shop, seam);
  std::string outcome = c.outcome;
  using namespace testing_support;
  std::vector<std::string> names = shop.dir().names_in_order();
  auto bravo = static_cast<std::size_t>(std::find(names.begin(), names.end(), "BRAVO") - names.begin());
  if (outcome == "the exact table") {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, kCompletedMessage);
    EXPECT_EQ(run.error_console, "");
    EXPECT_EQ(run.table, shop.table(true));
  } else if (outcome == "the last table stays, the run fails") {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, kFileReadErrorTableKeptMessage);
    EXPECT_EQ(run.error_console, why_line(because_unreadable("BRAVO"), TableState::kKept));
    EXPECT_EQ(run.table, kPreviousTable);
  } else if (outcome == "BRAVO left out, the run succeeds") {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, kCompletedMessage);
    EXPECT_EQ(run.table, shop.table(true, std::string::npos, bravo));
  } else if (outcome == "no table, the run fails") {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, kSelectionReadErrorMessage);
    EXPECT_EQ(run.error_console, why_line(kBecauseSelection, TableState::kKept));
    EXPECT_EQ(run.table, kPreviousTable);
  } else if (outcome == "every line, the run succeeds") {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, kNotFoundMessage + kCompletedMessage);
    EXPECT_EQ(run.table, shop.table(false));
  } else if (outcome == "cannot open, the last table stays" ||
             outcome == "write error, the last table stays") {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, outcome[0] == 'c' ? kCannotOpenMessage : kWriteErrorMessage);
    EXPECT_EQ(run.error_console, why_line(c.fault == Fault::kNoSpace  ? kBecauseNoSpace
                                          : c.fault == Fault::kLocked ? kBecauseHeld
                                                                      : kBecauseTableIoError,
                                          TableState::kKept));
    EXPECT_EQ(run.table, kPreviousTable);
  } else {
    FAIL() << "no such outcome: " << outcome;
  }
  EXPECT_EQ(run.open_handles, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, OneFileFaults,
                         testing::Combine(testing::ValuesIn(kFileFaults),
                                          testing::Values(Reading::kSerial, Reading::kConcurrent)),
                         [](const testing::TestParamInfo<std::tuple<FileFault, Reading>>& param) {
                           const FileFault& c = std::get<0>(param.param);
                           std::string name = std::string(c.file) + "_" + c.call + "_" +
                                              testing_support::fault_name(c.fault) + "_" +
                                              reading_name(std::get<1>(param.param));
                           for (char& letter : name) {
                             if (!std::isalnum(static_cast<unsigned char>(letter))) letter = '_';
                           }
                           return name;
                         });

}  // namespace
