// What a run is expected to print and write, built from a test's own lines.
#ifndef KALVERO_TESTS_SUPPORT_EXPECTED_TABLE_H
#define KALVERO_TESTS_SUPPORT_EXPECTED_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

class ScratchDirectory;

// The table file, and the new table that a run writes beside it until the
// table is whole.
extern const std::string kTableName;
// What a run's new table is named before its own letters: the name a
// killed run of the release before left.
extern const std::string kNewTableName;
// Whether `name` is a run's new table: kNewTableName, or it, a dash and
// six letters or digits.
bool is_new_table_name(const std::string& name);
// How many new tables of runs lie in `dir`.
std::size_t new_tables_in(const ScratchDirectory& dir);

// The console texts as code-page-866 bytes, spelled out independently of the
// program's own constants.
extern const std::string kHelpText;
extern const std::string kNotFoundMessage;
extern const std::string kCannotOpenMessage;
extern const std::string kWriteErrorMessage;
extern const std::string kDirectoryReadErrorMessage;
extern const std::string kSelectionReadErrorMessage;
extern const std::string kFileReadErrorMessage;
extern const std::string kFileReadErrorTableKeptMessage;
extern const std::string kOutOfMemoryMessage;
extern const std::string kCompletedMessage;

// The one line on standard error that says why a run failed: "Kalvero: ",
// the cause, and what became of the table; in code page 866 (Russian
// letters converted here, apart from the program's own conversion).
enum class TableState {
  kKept,     // "; таблица 'Kalvero.txt' не изменена."
  kPartial,  // "; таблица 'Kalvero.txt' записана не полностью."
  kWithout,  // "; таблица 'Kalvero.txt' записана без него."
};
std::string why_line(const std::string& cause_in_utf8, TableState state);
// The causes, in UTF-8.
extern const std::string kBecauseNoSpace;
extern const std::string kBecauseReadOnly;
extern const std::string kBecauseDenied;
extern const std::string kBecauseHeld;
extern const std::string kBecauseNotAFile;
extern const std::string kBecauseTableIoError;
extern const std::string kBecauseSelection;
extern const std::string kBecauseDirectory;
std::string because_unreadable(const std::string& file_in_utf8);
// What a stop says.
extern const std::string kStoppedLine;
extern const std::string kOutOfMemoryLine;

// The table file for `lines` (79 characters each, in directory order): the
// header, every line with CR LF, four CR LF pairs, and the lines again
// grouped RS, SER, PAR with CR LF between the groups.
std::string expected_table(const std::vector<std::string>& lines);

// A settings file of `size` bytes for the unit `name`: its first block a
// serial line at 9600 baud with XON, its second a parallel port.
std::string unit_file(const std::string& name, std::size_t size = 128);
// The two lines that unit_file(name) gives.
std::string unit_first_line(const std::string& name);
std::string unit_second_line(const std::string& name);

}  // namespace testing_support

#endif  // KALVERO_TESTS_SUPPORT_EXPECTED_TABLE_H
