// What only Windows does: sharing between openings, locked files, and the
// C runtime's text stream on a redirected standard output.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/win32_calls.h"
#include "support/expected_table.h"
#include "support/fault_seam.h"
#include "support/run_program.h"
#include "support/scratch_directory.h"

namespace {

using testing_support::expected_table;
using testing_support::Outcome;
using testing_support::run_kalvero;
using testing_support::ScratchDirectory;

// The two table lines that a settings file named UNIT yields; every test here that lists UNIT
// alone expects exactly these two, in this order.
const std::string kUnitLine1 = testing_support::unit_first_line("UNIT");
const std::string kUnitLine2 = testing_support::unit_second_line("UNIT");

// Holds one file open for its whole lifetime under a chosen sharing mode, as another program
// would, so a run meets the file already open; OPEN_ALWAYS creates the file when it is not there
// yet.
class Held {
 public:
  Held(const std::filesystem::path& path, DWORD share)
      : handle_(::CreateFileA(path.string().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Held() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  // False when the open failed; tests assert it before running, so a hold that never happened
  // cannot pass for a run that coped with one.
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(Windows, TheTableCanBeWrittenWhileAViewerHoldsItOpen) {
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  // Sharing reading and writing but not deletion leaves the run no way to replace the table here;
  // it has to write through the file the viewer keeps open.
  Held viewer(dir / "Kalvero.txt", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(viewer.held());
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({kUnitLine1, kUnitLine2}));
}

TEST(Windows, AFileHeldWithoutSharingIsSkippedSilently) {
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  dir.write("LOCKED", testing_support::unit_file("LOCKED"));
  // Share mode zero refuses every other opening, so the run cannot read LOCKED; the expected
  // output has no message for it and a table holding UNIT alone.
  Held editor(dir / "LOCKED", 0);
  ASSERT_TRUE(editor.held());
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({kUnitLine1, kUnitLine2}));
}

// What a shop sees in kalvero.exe's properties, read back as Windows does.
std::string version_string(const std::vector<char>& info, const char* name) {
  void* value = nullptr;
  UINT size = 0;
  std::string path = std::string("\\StringFileInfo\\040904b0\\") + name;
  // A missing entry or an empty value gives "", so each expectation below fails as a plain
  // mismatch; size only rejects empty values, and the value itself is read up to its terminator.
  if (!::VerQueryValueA(info.data(), path.c_str(), &value, &size) || size == 0) return "";
  return std::string(static_cast<const char*>(value));
}

TEST(Windows, TheExecutableCarriesItsVersion) {
  std::string path = testing_support::program_path();
  DWORD ignored = 0;
  // Zero means the executable carries no version resource; otherwise the size fixes the buffer
  // that GetFileVersionInfoA fills and that every query below reads.
  DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version information in " << path;
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  EXPECT_EQ(version_string(info, "ProductName"), "Kalvero");
  EXPECT_EQ(version_string(info, "ProductVersion"), KALVERO_VERSION);
  EXPECT_EQ(version_string(info, "FileVersion"), KALVERO_VERSION);
  EXPECT_NE(version_string(info, "FileDescription").find("CNC"), std::string::npos);
  EXPECT_NE(version_string(info, "LegalCopyright").find("Kalvero developers"), std::string::npos);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixed_size));
  // The fixed block must agree with the string: major and minor come from the high and low words
  // of the MS part, build from the high word of the LS part, and the LS low word is not compared;
  // for 1.4.2, dwFileVersionMS is 0x00010004 and the LS high word is 2.
  std::string numeric = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numeric, KALVERO_VERSION);
}

TEST(Windows, RedirectedMessagesEndLinesWithCrLf) {
  ScratchDirectory dir;
  // The unknown argument "x" is expected to bring the help text; the checks below look at how the
  // C runtime's text mode wrote its line ends to redirected output.
  Outcome outcome = run_kalvero(dir.path(), {"x"});
  ASSERT_GE(outcome.out.size(), 2u);
  EXPECT_EQ(outcome.out.substr(0, 2), "\r\n");
  EXPECT_EQ(outcome.out.substr(outcome.out.size() - 2), "\r\n");
  // Every LF must follow a CR, so no line end escaped translation; the size check after it ties
  // the whole output's length to kHelpText's.
  for (std::size_t i = 0; i < outcome.out.size(); ++i) {
    if (outcome.out[i] == '\n') {
      EXPECT_EQ(outcome.out[i - 1], '\r') << i;
    }
  }
  EXPECT_EQ(outcome.out.size(), testing_support::kHelpText.size());
}

}  // namespace

namespace {

std::wstring literal_path(const ScratchDirectory& dir, const std::wstring& name) {
  return L"\\\\?\\" + dir.path().wstring() + L"\\" + name;
}

// Files made by their literal wide names, past the Win32 path rules, and
// removed the same way: the ordinary rules could not remove "TRAIL.".
class LiteralFiles {
 public:
  // Keeps a reference to the scratch directory, so the object must be destroyed before that
  // directory, which declaring it after the directory ensures.
  explicit LiteralFiles(const ScratchDirectory& dir) : dir_(dir) {}
  ~LiteralFiles() {
    // names_ holds only files this object created, so removal never touches anything else.
    for (const std::wstring& name : names_) ::DeleteFileW(literal_path(dir_, name).c_str());
  }
  LiteralFiles(const LiteralFiles&) = delete;
  LiteralFiles& operator=(const LiteralFiles&) = delete;

  void write(const std::wstring& name, const std::string& bytes);

 private:
  const ScratchDirectory& dir_;
  std::vector<std::wstring> names_;
};

void LiteralFiles::write(const std::wstring& name, const std::string& bytes) {
  std::wstring path = literal_path(dir_, name);
  // CREATE_NEW fails on an existing name, so two entries landing on one file would stop the test
  // here instead of one silently overwriting the other.
  HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create a test file";
  // Recorded before the write, so a file whose write fails is still removed by the destructor.
  names_.push_back(name);
  DWORD written = 0;
  BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  // An ASSERT in a void function only returns from it; the test is still marked failed.
  ASSERT_TRUE(ok && written == bytes.size());
}

// The directory's wide names in the order its wide listing yields them.
std::vector<std::wstring> wide_listing(const ScratchDirectory& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  // The listing also yields "." and ".."; callers match names against known files, so those
  // entries add nothing.
  HANDLE find = ::FindFirstFileW((dir.path().wstring() + L"\\*.*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(entry.cFileName);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return names;
}

struct NamedUnit {
  const wchar_t* file;
  const char* unit;
  // Which of the unit's two table lines the run should keep once the selection file's lines are
  // applied.
  bool first_line;  // as the selection file below leaves it
  bool second_line;
};

// Names whose ANSI spelling opens another file, a device or nothing.
const NamedUnit kNamedUnits[] = {
    {L"ABC.UCP", "ASCII", false, true},
    // Full-width ABC: its best-fit ANSI spelling "ABC.UCP" is not exact, and
    // the selection file's line for ABC.UCP does not switch it.
    {L"\xFF21\xFF22\xFF23.UCP", "FULLWIDTH", true, true},
    {L"COM1.UCP", "SERIALPORT", false, true},
    {L"AUX.set", "AUXILIARY", true, false},
    {L"TRAIL.", "TRAILINGDOT", true, true},
    {L"\x0424\x0420\x0415\x0417\x0415\x0420.UCP", "CYRILLIC", true, true},  // ФРЕЗЕР
    {L"\x6570\x63A7.UCP", "CJK", true, true},                               // 数控
};

TEST(WindowsNames, EveryUnitIsListedOnceFromItsOwnFile) {
  ScratchDirectory dir;
  LiteralFiles files(dir);
  for (const NamedUnit& unit : kNamedUnits) files.write(unit.file, testing_support::unit_file(unit.unit));
  dir.write("Kalvero.txt", "");  // so that the listing after the run is the one the run saw

  // A line's pair decides the unit's lines: "0,1" keeps only the second and "1,0" only the first,
  // as the table above records for COM1.UCP and AUX.set; the ABC.UCP line must reach only the
  // exact ASCII name.
  dir.write("Sorvane.cfg", "0,1: COM1.UCP\r\n1,0: AUX.set\r\n0,1: ABC.UCP\r\n");
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  // With a selection file present, only the completion message is printed, not the not-found one.
  EXPECT_EQ(outcome.out, testing_support::kCompletedMessage);
  std::vector<std::string> lines;
  // Expected lines follow the directory's own wide listing order, and a unit counts only when its
  // exact wide name is listed, so each file gives its lines once, in listing order.
  for (const std::wstring& name : wide_listing(dir)) {
    for (const NamedUnit& unit : kNamedUnits) {
      if (name != unit.file) continue;
      if (unit.first_line) lines.push_back(testing_support::unit_first_line(unit.unit));
      if (unit.second_line) lines.push_back(testing_support::unit_second_line(unit.unit));
    }
  }
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table(lines));
}

}  // namespace

namespace {

// A shop on a file server, the current directory "\\server\share\shop":
// every entry is opened as "\\?\UNC\server\share\shop\" and its name. The
// server is this scratch directory.
const std::wstring kShare = L"\\\\server\\share\\shop";
const std::wstring kShareLiteral = L"\\\\?\\UNC\\server\\share\\shop\\";

// Shared by the test and the CreateFileW replacement: real receives the share paths, opened
// records every path asked for, and create is the CreateFileW that was in place before.
struct OnShare {
  std::wstring real;  // the scratch directory's literal path, with a backslash
  std::vector<std::wstring> opened;
  decltype(platform::Win32Calls::CreateFileW) create = nullptr;
};

// A function-local static, so the replacement, which gets no context, reaches the state the test
// set up.
OnShare& on_share() {
  static OnShare state;
  return state;
}

DWORD WINAPI share_directory(DWORD size, LPWSTR directory) {
  // Follows the GetCurrentDirectoryW contract: a buffer too small for the path and its terminator
  // gets the needed size back and nothing written, otherwise the length without terminator; the
  // share path has 19 characters, so a buffer of 19 gets 20.
  if (size <= kShare.size()) return static_cast<DWORD>(kShare.size() + 1);
  kShare.copy(directory, kShare.size());
  directory[kShare.size()] = L'\0';
  return static_cast<DWORD>(kShare.size());
}

HANDLE WINAPI create_on_share(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE template_file) {
  std::wstring asked = path;
  // Recorded before any rewrite, so the test sees the path the program asked for, not where it
  // landed.
  on_share().opened.push_back(asked);
  if (asked.compare(0, kShareLiteral.size(), kShareLiteral) == 0) {
    asked = on_share().real + asked.substr(kShareLiteral.size());
  }
  // Calls the saved CreateFileW; the win32_calls slot now holds this function and would recurse.
  return on_share().create(asked.c_str(), access, share, security, disposition, flags, template_file);
}

TEST(WindowsShare, EntriesAreOpenedByTheShareLiteralPath) {
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  dir.write("O1001.NC", "%\r\nM30\r\n%\r\n");
  testing_support::FaultSeam seam;  // takes the console
  // The original CreateFileW is saved before the slot is replaced below; in the reverse order
  // create would point at create_on_share itself.
  on_share() = OnShare{L"\\\\?\\" + dir.path().wstring() + L"\\", {}, platform::win32_calls.CreateFileW};
  platform::win32_calls.GetCurrentDirectoryW = share_directory;
  platform::win32_calls.CreateFileW = create_on_share;
  int status = -1;
  {
    testing_support::InDirectory in(dir.path());
    status = app::run(0);
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seam.console(), testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({kUnitLine1, kUnitLine2}));
  std::vector<std::wstring> entries;
  // Only the opens naming the two entries are checked, exactly one each, and each must use the
  // share's literal prefix.
  for (const std::wstring& path : on_share().opened) {
    if (path.find(L"UNIT") != std::wstring::npos || path.find(L"O1001") != std::wstring::npos) {
      entries.push_back(path);
    }
  }
  EXPECT_EQ(entries.size(), 2u);
  for (const std::wstring& path : entries) {
    EXPECT_EQ(path.compare(0, kShareLiteral.size(), kShareLiteral), 0)
        << std::string(path.begin(), path.end());
  }
}

}  // namespace

namespace {

// A file planted or held under a new table's name, as another user or a
// running run holds it: shared for reading and deleting only.
class NewTableHeld {
 public:
  // CREATE_ALWAYS makes or empties the file; sharing reading and deletion but not writing refuses
  // any other opening for writing while it is held.
  explicit NewTableHeld(const std::filesystem::path& path)
      : handle_(::CreateFileA(path.string().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~NewTableHeld() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A previous table's content, compared byte for byte to show a run left it alone.
const std::string kLastTable = "the table of the last good run\r\n";

TEST(WindowsReplacement, AHeldNewTableNameNeverStopsARun) {
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  // One held file sits under the fixed new-table name, one under a leftover-style name; the run
  // must succeed around both and remove neither.
  NewTableHeld old_name(dir / testing_support::kNewTableName);
  NewTableHeld own_name(dir / "Kalvero.txt.kalvero-new-abc123");
  ASSERT_TRUE(old_name.held() && own_name.held());
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, testing_support::kNotFoundMessage + testing_support::kCompletedMessage);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({kUnitLine1, kUnitLine2}));
  EXPECT_TRUE(dir.exists(testing_support::kNewTableName));
  EXPECT_TRUE(dir.exists("Kalvero.txt.kalvero-new-abc123"));
}

// A hard link planted under a leftover's name is neither removed nor
// written; the file it links to stays as it was.
TEST(WindowsReplacement, AHardLinkUnderALeftoversNameIsLeftAlone) {
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  dir.write("victim.txt", "a file of the shop's own\r\n");
  std::string link = (dir / "Kalvero.txt.kalvero-new-link00").string();
  // The link shares victim.txt's data, so any writing or truncating through the leftover name
  // would show there; skipped where hard links cannot be made.
  if (!::CreateHardLinkA(link.c_str(), (dir / "victim.txt").string().c_str(), nullptr)) {
    GTEST_SKIP() << "no hard links here";
  }
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({kUnitLine1, kUnitLine2}));
  EXPECT_EQ(dir.read("victim.txt"), "a file of the shop's own\r\n");
  EXPECT_TRUE(dir.exists("Kalvero.txt.kalvero-new-link00"));
}

// A symbolic link planted under a leftover's name is neither followed nor
// removed; the file it names stays as it was.
TEST(WindowsReplacement, ASymbolicLinkUnderALeftoversNameIsLeftAlone) {
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  dir.write("victim.txt", "a file of the shop's own\r\n");
  using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
  // CreateSymbolicLinkW is looked up at run time; the test is skipped when it is absent or the
  // link cannot be made, and flags 0 make a file link.
  auto create_link = reinterpret_cast<CreateLink>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
  std::wstring link = (dir / "Kalvero.txt.kalvero-new-link01").wstring();
  std::wstring target = (dir / "victim.txt").wstring();
  if (create_link == nullptr || !create_link(link.c_str(), target.c_str(), 0)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({kUnitLine1, kUnitLine2}));
  EXPECT_EQ(dir.read("victim.txt"), "a file of the shop's own\r\n");
}

// ReplaceFileW wants the new table closed. Another program that opens it
// for writing in that moment, and writes into it, must never have its
// writing put in place: the run fails, and the last table stays; with no
// last table, no table is made.
std::wstring new_table_path;
// File-scope state shared by the two replaced calls and the test, which resets both before each
// pass.
HANDLE other_writer = INVALID_HANDLE_VALUE;
const char kOtherWritersLines[] = "the first lines of another program's writing\r\n";

// Passes every open through to the system and notes the path of any file created with CREATE_NEW
// under the new-table marker; the latest such path wins.
HANDLE WINAPI noting_the_new_table(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE template_file) {
  HANDLE file = platform::win32_system_calls().CreateFileW(path, access, share, security, disposition, flags,
                                                           template_file);
  if (disposition == CREATE_NEW && std::wcsstr(path, L"kalvero-new-") != nullptr) new_table_path = path;
  return file;
}

// After each real close, the first time the noted new table still exists, opens it for writing and
// writes into it as another program; the handle stays open until the test closes it, and later
// closes pass straight through.
BOOL WINAPI another_program_writes_once_closed(HANDLE handle) {
  BOOL closed = platform::win32_system_calls().CloseHandle(handle);
  if (other_writer == INVALID_HANDLE_VALUE && !new_table_path.empty() &&
      ::GetFileAttributesW(new_table_path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    other_writer = ::CreateFileW(new_table_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(other_writer, kOtherWritersLines, sizeof kOtherWritersLines - 1, &written, nullptr);
  }
  return closed;
}

TEST(WindowsReplacement, AnotherProgramWritingTheClosedNewTableIsNeverPutInPlace) {
  // Two passes: with a last table the run must leave it unchanged; without one, no table may
  // appear.
  for (bool last_table : {true, false}) {
    ScratchDirectory dir;
    dir.write("UNIT", testing_support::unit_file("UNIT"));
    if (last_table) dir.write("Kalvero.txt", kLastTable);
    int status = 0;
    std::string console;
    // Clears the shared state so a path or handle from the first pass cannot trigger or satisfy
    // the second.
    new_table_path.clear();
    other_writer = INVALID_HANDLE_VALUE;
    {
      testing_support::FaultSeam seam;
      seam.arm(0, testing_support::Fault::kIoError);
      platform::win32_calls.CreateFileW = noting_the_new_table;
      platform::win32_calls.CloseHandle = another_program_writes_once_closed;
      {
        testing_support::InDirectory in(dir.path());
        status = app::run(0);
      }
      console = seam.console();
    }
    // Proves the interfering write happened; without it the failing status would say nothing about
    // another writer.
    ASSERT_NE(other_writer, INVALID_HANDLE_VALUE) << last_table;
    ::CloseHandle(other_writer);
    EXPECT_EQ(status, 1) << last_table;
    EXPECT_EQ(console, testing_support::kNotFoundMessage + testing_support::kWriteErrorMessage);
    if (last_table) {
      EXPECT_EQ(dir.read("Kalvero.txt"), kLastTable);
    } else {
      EXPECT_FALSE(dir.exists("Kalvero.txt"));
    }
  }
}

// A viewer that lets the file be deleted does not keep the table from
// being replaced; one that does not is written in place (see above).
TEST(WindowsReplacement, AViewerThatLetsTheFileGoSeesItReplaced) {
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  dir.write("Kalvero.txt", kLastTable);
  // Adding delete sharing lets the run replace the file under the viewer; afterwards no new-table
  // file may remain.
  Held viewer(dir / "Kalvero.txt", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(viewer.held());
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({kUnitLine1, kUnitLine2}));
  EXPECT_EQ(testing_support::new_tables_in(dir), 0u);
}

TEST(WindowsReplacement, EveryNameOfAFileOfSeveralLinksSeesTheNewTable) {
  ScratchDirectory dir;
  ScratchDirectory elsewhere;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  elsewhere.write("published.txt", kLastTable);
  // Both names are one file; a file put in place of the old table would leave published.txt
  // holding the last table, so both must show the new one.
  ASSERT_TRUE(::CreateHardLinkA((dir / "Kalvero.txt").string().c_str(),
                                (elsewhere / "published.txt").string().c_str(), nullptr));
  Outcome outcome = run_kalvero(dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.read("Kalvero.txt"), expected_table({kUnitLine1, kUnitLine2}));
  EXPECT_EQ(elsewhere.read("published.txt"), expected_table({kUnitLine1, kUnitLine2}));
}

// The process dies at every call in turn, in a child process of this test
// program for each call: afterwards the table is the last one or the whole
// new one, and at most one new table is left behind.
std::string variable(const char* name) {
  char value[1024];
  DWORD size = ::GetEnvironmentVariableA(name, value, sizeof value);
  // The call returns the length when the value fits, the needed size when it does not, and zero
  // when unset; only the first case yields a value, so unset or over-long gives "".
  return size > 0 && size < sizeof value ? std::string(value, size) : std::string();
}

TEST(WindowsCrash, ChildDiesAtTheArmedCall) {
  std::string directory = variable("KALVERO_CRASH_DIRECTORY");
  std::string at = variable("KALVERO_CRASH_AT");
  // Normally skipped; only the child started by run_child_dying_at sets both variables.
  if (directory.empty() || at.empty()) GTEST_SKIP() << "run by EveryCallKilledInTurnLeavesAWholeTable";
  testing_support::FaultSeam seam;
  // Arms a crash at call number at; if the run outlives it, the child exits with the run's own
  // status.
  seam.arm(std::stoul(at), testing_support::Fault::kCrash);
  testing_support::InDirectory in(directory);
  ::ExitProcess(static_cast<UINT>(app::run(0)));
}

DWORD run_child_dying_at(const ScratchDirectory& dir, std::size_t k) {
  char self[MAX_PATH];
  // A length of MAX_PATH or more means the path was cut short and cannot be used.
  DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no path of the test program");
  ::SetEnvironmentVariableA("KALVERO_CRASH_DIRECTORY", dir.path().string().c_str());
  ::SetEnvironmentVariableA("KALVERO_CRASH_AT", std::to_string(k).c_str());
  // The child is this same test program filtered to the one test reading the variables; with a
  // null environment CreateProcessA hands the child this process's variables, so they are set
  // before and cleared after.
  std::string command = std::string("\"") + self + "\" --gtest_filter=WindowsCrash.ChildDiesAtTheArmedCall";
  // The child's own report would only repeat the parent's.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // NUL is opened inheritable and handles are inherited, so the child's output and errors go
  // nowhere.
  HANDLE quiet = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = quiet;
  startup.hStdError = quiet;
  PROCESS_INFORMATION process{};
  BOOL started =
      ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  ::CloseHandle(quiet);
  ::SetEnvironmentVariableA("KALVERO_CRASH_DIRECTORY", nullptr);
  ::SetEnvironmentVariableA("KALVERO_CRASH_AT", nullptr);
  // The variables are already cleared, so a failed start leaves none set for later tests.
  if (!started) throw std::runtime_error("cannot start " + command);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return status;
}

TEST(WindowsCrash, EveryCallKilledInTurnLeavesAWholeTable) {
  ScratchDirectory dir;
  dir.write("UNIT", testing_support::unit_file("UNIT"));
  dir.write("Sorvane.cfg", "0,1: UNIT\r\n");
  // The line "0,1: UNIT" keeps only the unit's second line, so a whole new table holds that line
  // alone.
  const std::string whole = expected_table({kUnitLine2});
  std::size_t calls = 0;
  {
    dir.write("Kalvero.txt", kLastTable);
    testing_support::FaultSeam seam;
    // An uninterrupted in-process run that must succeed; the seam's count gives how many calls, 1
    // to calls, the children die at in turn.
    seam.arm(0, testing_support::Fault::kIoError);
    testing_support::InDirectory in(dir.path());
    ASSERT_EQ(app::run(0), 0);
    calls = seam.calls();
  }
  // The counting run replaced the table, so the last one is written back before the children
  // start.
  dir.write("Kalvero.txt", kLastTable);
  std::size_t killed = 0;
  for (std::size_t k = 1; k <= calls; ++k) {
    // Only a child ending with status 137 counts as killed; the final check requires every child
    // to.
    if (run_child_dying_at(dir, k) == 137) ++killed;
    std::string table = dir.read("Kalvero.txt");
    EXPECT_TRUE(table == kLastTable || table == whole) << "killed at call " << k << ":\n" << table;
    std::vector<std::string> names = dir.names_in_order();
    // Leftover new tables are dropped before comparison, so any other stray name fails; their
    // count is bounded separately to at most one.
    names.erase(std::remove_if(names.begin(), names.end(), testing_support::is_new_table_name), names.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Kalvero.txt", "Sorvane.cfg", "UNIT"}))
        << "killed at call " << k;
    EXPECT_LE(testing_support::new_tables_in(dir), 1u) << "killed at call " << k;
  }
  EXPECT_EQ(killed, calls);
}

}  // namespace
