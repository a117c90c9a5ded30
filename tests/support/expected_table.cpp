/*
 * Builds the exact bytes a run is expected to print and write, so tests can compare them byte for
 * byte. Console lines are converted from UTF-8 to code page 866 and, on Windows, to CR LF endings.
 * It also gives the names of the table and of a run's new table, and builds the table file itself
 * from a test's own 79-character lines. Fixed messages are spelled either as code-page-866 byte
 * literals or as UTF-8 passed through cp866(), and every console text goes through console_text()
 * last. unit_file() and the unit_*_line() pair describe the same unit, so a test can make the file
 * and expect its lines together.
 */
#include "support/expected_table.h"

#include <algorithm>

#include "support/scratch_directory.h"

#include "example/shop.h"

namespace testing_support {

namespace {
// Standard output is a text stream: on Windows each "\n" arrives as CR LF.
std::string console_text(std::string text) {
#ifdef _WIN32
  std::string crlf;
  for (char c : text) {
    // Each LF is preceded by CR, so "a\nb" becomes "a\r\nb"; all other bytes pass unchanged.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
#else
  return text;
#endif
}
// Code page 866 of a text in UTF-8 whose letters are ASCII or Russian.
std::string cp866(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    // A lead byte of 0x80 or more is taken as the first of a two-byte sequence. Its low five bits
    // give the high bits of the code point, and the next byte's low six bits give the rest. For
    // "А", the bytes D0 90 give (0x10 << 6) | 0x10 = 0x410, which becomes 0x80.
    unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    if (code >= 0x410 && code <= 0x43F) {
      out += static_cast<char>(0x80 + (code - 0x410));  // А to п
    } else if (code >= 0x440 && code <= 0x44F) {
      out += static_cast<char>(0xE0 + (code - 0x440));  // р to я
    } else if (code == 0x401) {
      out += static_cast<char>(0xF0);  // Ё
    } else if (code == 0x451) {
      out += static_cast<char>(0xF1);  // ё
    } else {
      // Any other two-byte code point becomes a single '?'.
      out += '?';
    }
  }
  return out;
}
}  // namespace

std::string why_line(const std::string& cause_in_utf8, TableState state) {
  // The tail is chosen by state; kWithout is the fallback for every value other than kKept and
  // kPartial.
  const char* after = state == TableState::kKept ? "; таблица 'Kalvero.txt' не изменена.\n"
                      : state == TableState::kPartial ? "; таблица 'Kalvero.txt' записана не полностью.\n"
                                                      : "; таблица 'Kalvero.txt' записана без него.\n";
  // The whole line goes through cp866, whose ASCII pass-through keeps "Kalvero: " and the newline
  // as they are, and then through console_text for the line ending.
  return console_text(cp866("Kalvero: " + cause_in_utf8 + after));
}

const std::string kBecauseNoSpace = "нет места на диске для файла 'Kalvero.txt'";
const std::string kBecauseReadOnly = "файловая система только для чтения";
const std::string kBecauseDenied = "нет прав на запись файла 'Kalvero.txt'";
const std::string kBecauseHeld = "файл 'Kalvero.txt' занят другой программой";
const std::string kBecauseNotAFile = "'Kalvero.txt' не является обычным файлом";
const std::string kBecauseTableIoError = "ошибка ввода-вывода в файле 'Kalvero.txt'";
const std::string kBecauseSelection = "файл 'Sorvane.cfg' есть, но прочитать его не удалось";
const std::string kBecauseDirectory = "каталог прочитан не до конца";
// The result is UTF-8, to be given to why_line like the cause constants above.
std::string because_unreadable(const std::string& file_in_utf8) {
  return "не удалось прочитать файл '" + file_in_utf8 + "'";
}
// Unlike why_line, these stop lines have a fixed ending and are converted once, during static
// initialization.
const std::string kStoppedLine =
    console_text(cp866("Kalvero: работа прервана; таблица 'Kalvero.txt' не изменена.\n"));
const std::string kOutOfMemoryLine = console_text(cp866("Kalvero: не хватает памяти.\n"));

const std::string kTableName = "Kalvero.txt";
const std::string kNewTableName = "Kalvero.txt.kalvero-new";

bool is_new_table_name(const std::string& name) {
  if (name == kNewTableName) return true;
  // Apart from the bare name, only the name, a dash and exactly six more characters pass the size
  // test. "Kalvero.txt.kalvero-new-a1b2c3" has 23 + 7 characters and matches, while a
  // five-character suffix fails here.
  if (name.size() != kNewTableName.size() + 7 ||
      name.compare(0, kNewTableName.size() + 1, kNewTableName + "-") != 0)
    return false;
  // The size check has already placed the dash, so the last six characters are the suffix; they
  // must be lowercase ASCII letters or digits, so "-A1B2C3" is refused.
  return std::all_of(name.end() - 6, name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Counts the entries from ScratchDirectory::names_in_order() whose names pass is_new_table_name.
std::size_t new_tables_in(const ScratchDirectory& dir) {
  std::vector<std::string> names = dir.names_in_order();
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), is_new_table_name));
}

// The help text and the fixed messages below are written as code-page-866 byte literals, so they
// skip cp866() and go only through console_text().
const std::string kHelpText = console_text(
    "\n\x8f\xe0\xae\xa3\xe0\xa0\xac\xac\xa0 Kalvero \xaf\xe0\xa5\xa4\xad\xa0\xa7\xad\xa0\xe7\xa5\xad\xa0 "
    "\xa4\xab\xef \xe1\xae\xe1\xe2\xa0\xa2\xab\xa5\xad\xa8\xef \xae\xa1\xe9\xa5\xa9 "
    "\xe2\xa0\xa1\xab\xa8\xe6\xeb \xad\xa0\xe1\xe2\xe0\xae\xa5\xaa \x93\x97\x8f\x93.\n"
    "\x92\xa0\xa1\xab\xa8\xe6\xa0 \xa7\xa0\xaf\xa8\xe1\xeb\xa2\xa0\xa5\xe2\xe1\xef \xa2 \xe4\xa0\xa9\xab "
    "Kalvero.txt. \x85\xe1\xab\xa8 \xa2 \xe2\xa5\xaa\xe3\xe9\xa5\xac \xaa\xa0\xe2\xa0\xab\xae\xa3\xa5 "
    "\xad\xa0\xe5\xae\xa4\xa8\xe2\xe1\xef \xe4\xa0\xa9\xab\n"
    "Sorvane.cfg, \xe2\xae \xe2\xa0\xa1\xab\xa8\xe6\xa0 \xa7\xa0\xaf\xae\xab\xad\xef\xa5\xe2\xe1\xef \xa2 "
    "\xe1\xae\xae\xe2\xa2\xa5\xe2\xe1\xe2\xa2\xa8\xa8 \xe1 \xad\xa0\xe1\xe2\xe0\xae\xa9\xaa\xa0\xac\xa8 "
    "\xed\xe2\xae\xa3\xae \xe4\xa0\xa9\xab\xa0,\n"
    "\xa8\xad\xa0\xe7\xa5 \xe2\xa0\xa1\xab\xa8\xe6\xa0 \xe1\xae\xa7\xa4\xa0\xa5\xe2\xe1\xef \xa4\xab\xef "
    "\xa2\xe1\xa5\xe5 \xad\xa0\xa9\xa4\xa5\xad\xad\xeb\xe5 \xad\xa0\xe1\xe2\xe0\xae\xa5\xaa "
    "\x93\x97\x8f\x93.\n"
    "\x82 \xe4\xa0\xa9\xab\xa5 Kalvero.txt \xe1\xae\xa7\xa4\xa0\xee\xe2\xe1\xef \xa4\xa2\xa5 "
    "\xe2\xa0\xa1\xab\xa8\xe6\xeb \xe1 \xae\xa4\xa8\xad\xa0\xaa\xae\xa2\xeb\xac "
    "\xe1\xae\xa4\xa5\xe0\xa6\xa0\xad\xa8\xa5\xac, \xad\xae \xaf\xa5\xe0\xa2\xa0\xef\n"
    "\xe2\xa0\xa1\xab\xa8\xe6\xa0 \xad\xa5 \xe1\xae\xe0\xe2\xa8\xe0\xae\xa2\xa0\xad\xad\xa0\xef, \xa0 "
    "\xa2\xe2\xae\xe0\xa0\xef - \xae\xe2\xe1\xae\xe0\xe2\xa8\xe0\xae\xa2\xa0\xad\xa0 \xaf\xae "
    "\xe2\xa8\xaf\xe3 \xa8\xad\xe2\xa5\xe0\xe4\xa5\xa9\xe1\xa0.\n");
const std::string kNotFoundMessage =
    console_text("\n\x8d\xa5 \xad\xa0\xa9\xa4\xa5\xad \xe4\xa0\xa9\xab 'Sorvane.cfg'.\n");
const std::string kCannotOpenMessage =
    console_text("\n\x8d\xa5 \xac\xae\xa3\xe3 \xae\xe2\xaa\xe0\xeb\xe2\xec \xe4\xa0\xa9\xab 'Kalvero.txt'\n");
const std::string kWriteErrorMessage = console_text(
    "\n\x8e\xe8\xa8\xa1\xaa\xa0 \xa7\xa0\xaf\xa8\xe1\xa8 \xa2 \xe4\xa0\xa9\xab 'Kalvero.txt'.\n");
const std::string kDirectoryReadErrorMessage =
    console_text("\n\x8e\xe8\xa8\xa1\xaa\xa0 \xe7\xe2\xa5\xad\xa8\xef \xaa\xa0\xe2\xa0\xab\xae\xa3\xa0.\n");
const std::string kSelectionReadErrorMessage =
    console_text("\n\x8e\xe8\xa8\xa1\xaa\xa0 \xe7\xe2\xa5\xad\xa8\xef \xe4\xa0\xa9\xab\xa0 'Sorvane.cfg'.\n");
// Of the fixed messages, only this one is written in UTF-8 and converted, so it ends up as the
// same kind of bytes as its byte-literal neighbours.
const std::string kFileReadErrorTableKeptMessage =
    console_text(cp866("\nОшибка чтения файла: оставлена прошлая таблица.\n"));
const std::string kFileReadErrorMessage = console_text(
    "\n\x8e\xe8\xa8\xa1\xaa\xa0 \xe7\xe2\xa5\xad\xa8\xef \xe4\xa0\xa9\xab\xa0: "
    "\xe2\xa0\xa1\xab\xa8\xe6\xa0 \xad\xa5\xaf\xae\xab\xad\xa0.\n");
const std::string kOutOfMemoryMessage =
    console_text("\n\x8d\xa5 \xe5\xa2\xa0\xe2\xa0\xa5\xe2 \xaf\xa0\xac\xef\xe2\xa8.\n");
const std::string kCompletedMessage = console_text(
    "\n\x8f\xe0\xae\xa3\xe0\xa0\xac\xac\xa0 Kalvero \xe3\xe1\xaf\xa5\xe8\xad\xae "
    "\xa7\xa0\xa2\xa5\xe0\xe8\xa5\xad\xa0.\n");

std::string expected_table(const std::vector<std::string>& lines) {
  // The header line and then an empty line, each ended by CR LF.
  std::string table =
      "Name                Flag3-5      DC1-DC4     eof LF dsp typ 89 bps 3 synchr 3CD\r\n\r\n";
  for (const std::string& line : lines) table += line + "\r\n";
  // Four empty lines separate the listing in directory order from the grouped listing.
  table += "\r\n\r\n\r\n\r\n";
  const char* groups[] = {"RS ", "SER", "PAR"};
  for (const char* group : groups) {
    // CR LF goes only between groups, never before the first one.
    if (group != groups[0]) table += "\r\n";
    for (const std::string& line : lines) {
      // The group name sits in columns 56 to 58 of each line, and "RS " carries a trailing space
      // to fill three columns. compare throws std::out_of_range for a line shorter than 56
      // characters. A line in none of the three groups appears only in the first listing.
      if (line.compare(56, 3, group) == 0) table += line + "\r\n";
    }
  }
  return table;
}

std::string unit_file(const std::string& name, std::size_t size) {
  // The two seven-byte blocks are the hex fields that unit_first_line and unit_second_line print:
  // "28 01 09   11 12 13 14" and "00 4a 55   11 12 13 cf".
  return example::settings_file_bytes(name, {0x28, 0x01, 0x09, 0x11, 0x12, 0x13, 0x14},
                                      {0x00, 0x4A, 0x55, 0x11, 0x12, 0x13, 0xCF}, size);
}

std::string unit_first_line(const std::string& name) {
  // The name is padded to 17 columns, so it must be at most 17 characters. With the fixed
  // 62-character rest, the line is 79 characters long and "SER" lands at column 56.
  return name + std::string(17 - name.size(), ' ') +
         "=> 28 01 09   11 12 13 14   %   lf  +  SER 4- 9600+ XON-      ";
}

std::string unit_second_line(const std::string& name) {
  // Same layout as the first line, with "PAR" at column 56, so expected_table files it in the PAR
  // group.
  return name + std::string(17 - name.size(), ' ') +
         "<= 00 4a 55   11 12 13 cf   ^   lf  +  PAR -        block+ 001";
}

}  // namespace testing_support
