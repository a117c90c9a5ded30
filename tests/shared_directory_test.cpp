// A shop directory that several users write (sticky, mode 1777, or a
// group's, mode 2775): every name in it may have been put there by someone
// else. Whatever another user plants or holds under the name of a new
// table, a run writes its table and succeeds, the table keeps its owner,
// and no file but the table changes in content, mode, owner or inode.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/expected_table.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using testing_support::expected_table;
using testing_support::Outcome;
using testing_support::run_kalvero;
using testing_support::ScratchDirectory;
using testing_support::unit_file;

constexpr unsigned kShopUser = 4242;   // runs Kalvero
constexpr unsigned kShopGroup = 4343;  // the share's group
constexpr unsigned kOtherUser = 4747;  // plants names

const std::string kLastTable = "the table of the last good run\r\n";
const std::string kUnitTable =
    expected_table({testing_support::unit_first_line("UNIT"), testing_support::unit_second_line("UNIT")});

bool running_as_root() { return ::geteuid() == 0; }

struct State {
  std::string type;
  std::string content;
  unsigned mode;
  unsigned owner;
  unsigned group;
  unsigned long long inode;
  bool operator==(const State& other) const {
    return type == other.type && content == other.content && mode == other.mode && owner == other.owner &&
           group == other.group && inode == other.inode;
  }
};

std::ostream& operator<<(std::ostream& out, const State& s) {
  return out << s.type << " mode " << std::oct << s.mode << std::dec << " owner " << s.owner << ":" << s.group
             << " inode " << s.inode << " " << s.content.size() << " bytes";
}

// Every entry of `directory` but the table, as lstat() and a reading see it.
std::map<std::string, State> states_in(const fs::path& directory) {
  std::map<std::string, State> states;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name == "Kalvero.txt") continue;
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) != 0) continue;
    State state{S_ISREG(status.st_mode)    ? "file"
                : S_ISLNK(status.st_mode)  ? "link to " + fs::read_symlink(entry.path()).string()
                : S_ISDIR(status.st_mode)  ? "directory"
                : S_ISFIFO(status.st_mode) ? "fifo"
                                           : "other",
                "",
                status.st_mode & 07777U,
                status.st_uid,
                status.st_gid,
                static_cast<unsigned long long>(status.st_ino)};
    if (S_ISREG(status.st_mode)) {
      int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK);
      char buffer[4096];
      ssize_t got = 0;
      while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
        state.content.append(buffer, static_cast<std::size_t>(got));
      }
      if (fd >= 0) ::close(fd);
    }
    states[name] = state;
  }
  return states;
}

void own(const fs::path& path, unsigned user, unsigned group) {
  ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path;
}

// What another user puts under a new table's name.
enum class Plant { kHardLink, kSymlink, kOthersFile, kFifo, kDirectory, kHeldFile };

const char* plant_name(Plant plant) {
  switch (plant) {
    case Plant::kHardLink:
      return "HardLinkToAFileOfTheShopUser";
    case Plant::kSymlink:
      return "SymlinkToAFileOfTheShopUser";
    case Plant::kOthersFile:
      return "AnotherUsersFileOfMode0666";
    case Plant::kFifo:
      return "Fifo";
    case Plant::kDirectory:
      return "Directory";
    case Plant::kHeldFile:
      return "FileOfTheShopUserHeldLocked";
  }
  return "";
}

enum class Runner { kRoot, kUser };
enum class Sharing { kSticky, kGroup };

struct Case {
  Plant plant;
  Runner runner;
  Sharing sharing;
};

std::string describe(const Case& c) {
  return std::string(plant_name(c.plant)) + (c.runner == Runner::kRoot ? "_RootRuns" : "_UserRuns") +
         (c.sharing == Sharing::kSticky ? "_Sticky1777" : "_Group2775");
}

void PrintTo(const Case& c, std::ostream* out) { *out << describe(c); }

std::string case_name(const testing::TestParamInfo<Case>& info) { return describe(info.param); }

class PlantedName : public testing::TestWithParam<Case> {};

TEST_P(PlantedName, NeverStopsTheRunNorChangesAnotherFile) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to act as three users";
  const Case& c = GetParam();
  ScratchDirectory dir;
  ScratchDirectory elsewhere;  // the same file system: a hard link can reach it
  const unsigned runner = c.runner == Runner::kRoot ? 0 : kShopUser;
  const unsigned runner_group = c.runner == Runner::kRoot ? 0 : kShopGroup;
  if (c.sharing == Sharing::kSticky) {
    fs::permissions(dir.path(), fs::perms(01777));
  } else {
    own(dir.path(), 0, kShopGroup);
    fs::permissions(dir.path(), fs::perms(02775));
  }
  fs::permissions(elsewhere.path(), fs::perms(0755));
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  own(dir / "Kalvero.txt", runner, runner_group);
  elsewhere.write("victim.txt", "a file of the shop user's own\n");
  own(elsewhere / "victim.txt", runner, runner_group);

  int held = -1;
  for (const std::string name : {"Kalvero.txt.kalvero-new", "Kalvero.txt.kalvero-new-planted"}) {
    fs::path planted = dir / name;
    switch (c.plant) {
      case Plant::kHardLink:
        fs::create_hard_link(elsewhere / "victim.txt", planted);
        break;
      case Plant::kSymlink:
        fs::create_symlink(elsewhere / "victim.txt", planted);
        own(planted, kOtherUser, kOtherUser);
        break;
      case Plant::kOthersFile:
        dir.write(name, "another user's file\n");
        own(planted, kOtherUser, kOtherUser);
        fs::permissions(planted, fs::perms(0666));
        break;
      case Plant::kFifo:
        ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
        own(planted, kOtherUser, kOtherUser);
        break;
      case Plant::kDirectory:
        fs::create_directory(planted);
        own(planted, kOtherUser, kOtherUser);
        break;
      case Plant::kHeldFile:
        // As a running run holds its new table.
        dir.write(name, "a run's table being written\n");
        own(planted, runner, runner_group);
        held = ::open(planted.c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        break;
    }
  }
  const std::map<std::string, State> shop_before = states_in(dir.path());
  const std::map<std::string, State> elsewhere_before = states_in(elsewhere.path());

  testing_support::Conditions conditions;
  conditions.run_as_user = runner;
  conditions.run_as_group = runner_group;
  Outcome outcome = run_kalvero(dir.path(), {}, conditions);
  if (held >= 0) ::close(held);

  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  struct stat table {};
  ASSERT_EQ(::lstat((dir / "Kalvero.txt").c_str(), &table), 0);
  EXPECT_TRUE(S_ISREG(table.st_mode));
  EXPECT_EQ(table.st_uid, runner) << "the table changed owner";
  EXPECT_EQ(table.st_nlink, 1u);
  EXPECT_EQ(states_in(dir.path()), shop_before) << "a file beside the table changed, or one was left";
  EXPECT_EQ(states_in(elsewhere.path()), elsewhere_before) << "a file elsewhere changed";
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (Plant plant : {Plant::kHardLink, Plant::kSymlink, Plant::kOthersFile, Plant::kFifo, Plant::kDirectory,
                      Plant::kHeldFile}) {
    for (Runner runner : {Runner::kRoot, Runner::kUser}) {
      for (Sharing sharing : {Sharing::kSticky, Sharing::kGroup}) cases.push_back({plant, runner, sharing});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedName, testing::ValuesIn(all_cases()), case_name);

// A new table that a killed run of this user left, and that no run holds,
// is removed; the table of this run is whole.
TEST(SharedDirectory, ALeftoverOfThisUsersKilledRunIsRemoved) {
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  // Even a settings file there is not a unit of the shop.
  dir.write("Kalvero.txt.kalvero-new", unit_file("GHOST"));
  dir.write("Kalvero.txt.kalvero-new-a1b2c3", unit_file("GHOST"));
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

// A table whose owner has given another user the right to read it keeps
// that right: it is written in place, access control list and all.
TEST(SharedDirectory, ATableWithAnAccessControlListKeepsIt) {
  // The acl package's own tools set and read the list, as an administrator would.
  // NOLINTNEXTLINE(cert-env33-c)
  if (std::system("command -v setfacl >/dev/null 2>&1 && command -v getfacl >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs setfacl and getfacl (Debian's acl)";
  }
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  fs::permissions(dir / "Kalvero.txt", fs::perms(0600));
  const std::string table = (dir / "Kalvero.txt").string();
  // NOLINTNEXTLINE(cert-env33-c)
  if (std::system(("setfacl -m u:4747:r '" + table + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system keeps no access control lists";
  }
  auto acl = [&table] {
    std::string listing;
    // NOLINTNEXTLINE(cert-env33-c)
    FILE* pipe = ::popen(("getfacl --omit-header --numeric '" + table + "' 2>/dev/null").c_str(), "r");
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) listing += buffer;
    if (pipe != nullptr) ::pclose(pipe);
    return listing;
  };
  const std::string before = acl();
  ASSERT_NE(before.find("user:4747:r--"), std::string::npos) << before;
  struct stat old {};
  ASSERT_EQ(::stat(table.c_str(), &old), 0);
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  EXPECT_EQ(acl(), before);
  struct stat now {};
  ASSERT_EQ(::stat(table.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino) << "written in place, the same file";
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

// A table this user may not write is refused as a plain rewrite refuses
// it, and stays as it was; root may write any.
TEST(SharedDirectory, AReadOnlyTableIsRefusedAndUntouched) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to run the program as another user";
  ScratchDirectory dir;
  fs::permissions(dir.path(), fs::perms(01777));
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  own(dir / "Kalvero.txt", kShopUser, kShopGroup);
  fs::permissions(dir / "Kalvero.txt", fs::perms(0444));
  testing_support::Conditions conditions;
  conditions.run_as_user = kShopUser;
  conditions.run_as_group = kShopGroup;
  Outcome outcome = run_kalvero(dir.path(), {}, conditions);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCannotOpenMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), kLastTable);
  EXPECT_EQ(fs::status(dir / "Kalvero.txt").permissions(), fs::perms(0444));
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

// A Sorvane.cfg this user may not read is no absent one: the run stops and
// the last table, made with the shop's switches, stays.
TEST(SharedDirectory, ASelectionFileDeniedToTheUserKeepsTheLastTable) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to run the program as another user";
  ScratchDirectory dir;
  fs::permissions(dir.path(), fs::perms(01777));
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Sorvane.cfg", "0,0: UNIT\r\n");
  fs::permissions(dir / "Sorvane.cfg", fs::perms::none);
  dir.write("Kalvero.txt", kLastTable);
  own(dir / "Kalvero.txt", kShopUser, kShopGroup);
  testing_support::Conditions conditions;
  conditions.run_as_user = kShopUser;
  conditions.run_as_group = kShopGroup;
  Outcome outcome = run_kalvero(dir.path(), {}, conditions);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, testing_support::kSelectionReadErrorMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), kLastTable);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

// A file system that cannot rename (some FUSE and WebDAV mounts): the
// table is written in place, the run succeeds and leaves nothing behind.
TEST(SharedDirectory, AFileSystemWithoutRenameHasTheTableWrittenInPlace) {
  for (bool earlier_table : {true, false}) {
    ScratchDirectory dir;
    dir.write("UNIT", unit_file("UNIT"));
    if (earlier_table) dir.write("Kalvero.txt", kLastTable);
    testing_support::Conditions conditions;
    conditions.faults = {"KALVERO_FAULT_NO_RENAME=1"};
    Outcome outcome = run_kalvero(dir.path(), {}, conditions);
    EXPECT_EQ(outcome.status, 0) << earlier_table;
    EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
    EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
    EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
  }
}

// A real FUSE mount that refuses every rename (bindfs --rename-deny):
// written in place, nothing left behind.
TEST(SharedDirectory, AFuseMountThatRefusesRenamesHasTheTableWrittenInPlace) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to mount";
  // NOLINTNEXTLINE(cert-env33-c)
  if (std::system("command -v bindfs >/dev/null 2>&1 && command -v fusermount3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs bindfs and fusermount3 (Debian's bindfs and fuse3)";
  }
  ScratchDirectory under;
  ScratchDirectory mount;
  under.write("UNIT", unit_file("UNIT"));
  under.write("Kalvero.txt", kLastTable);
  const std::string mounting =
      "bindfs --rename-deny '" + under.path().string() + "' '" + mount.path().string() + "' 2>/dev/null";
  // NOLINTNEXTLINE(cert-env33-c)
  if (std::system(mounting.c_str()) != 0) GTEST_SKIP() << "no FUSE mount can be made here";
  Outcome outcome = run_kalvero(mount.path());
  std::error_code ignored;
  fs::rename(mount / "Kalvero.txt", mount / "renamed", ignored);
  const bool renames = !ignored;
  // NOLINTNEXTLINE(cert-env33-c)
  std::system(("fusermount3 -u '" + mount.path().string() + "'").c_str());
  ASSERT_FALSE(renames) << "the mount renamed a file";
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(under.read("Kalvero.txt"), kUnitTable);
  EXPECT_EQ(testing_support::new_tables_in(under), 0u);
}

// An earlier table that holds a settings file's image is not a unit.
TEST(SharedDirectory, TheTableIsNeverListedWhateverItHolds) {
  ScratchDirectory dir;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", unit_file("GHOST"));
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
}

// Started with SIGHUP ignored (nohup), the run is not stopped by it.
TEST(SharedDirectory, ASignalIgnoredByTheParentStaysIgnored) {
  ScratchDirectory dir;
  ScratchDirectory marks;
  dir.write("UNIT", unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  testing_support::Conditions conditions;
  conditions.faults = {"KALVERO_FAULT_READ_SLOW=UNIT",
                       "KALVERO_FAULT_HANG_MARK=" + (marks / "slow").string()};
  conditions.ignored_signals = {SIGHUP};
  conditions.signal_when = marks / "slow";
  conditions.signal = SIGHUP;
  Outcome outcome = run_kalvero(dir.path(), {}, conditions);
  EXPECT_TRUE(fs::exists(marks / "slow"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), kUnitTable);
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

}  // namespace

#endif  // _WIN32
