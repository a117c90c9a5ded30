// The console on a terminal that does not show code page 866.
#include "platform/posix_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "app/messages.h"
#include "encoding/cp866.h"

namespace {

// A false return records a failure naming the charset; whatever `out` holds is returned
// regardless, so later comparisons still run.
std::string converted(std::string_view text, const std::string& charset) {
  std::string out;
  EXPECT_TRUE(platform::convert_from_cp866(text, charset, out)) << charset;
  return out;
}

TEST(TerminalCharset, EveryMessageReadsRightInUtf8) {
  std::string help;
  // Each help line is converted on its own and the results are joined before the comparison.
  for (std::string_view line : app::kHelpLines) help += converted(line, "UTF-8");
  EXPECT_EQ(help,
            "\nПрограмма Kalvero предназначена для составления общей таблицы настроек УЧПУ.\n"
            "Таблица записывается в файл Kalvero.txt. Если в текущем каталоге находится файл\n"
            "Sorvane.cfg, то таблица заполняется в соответствии с настройками этого файла,\n"
            "иначе таблица создается для всех найденных настроек УЧПУ.\n"
            "В файле Kalvero.txt создаются две таблицы с одинаковым содержанием, но первая\n"
            "таблица не сортированная, а вторая - отсортирована по типу интерфейса.\n");
  EXPECT_EQ(converted(app::kSelectionNotFound, "UTF-8"), "\nНе найден файл 'Sorvane.cfg'.\n");
  EXPECT_EQ(converted(app::kCannotOpenTable, "UTF-8"), "\nНе могу открыть файл 'Kalvero.txt'\n");
  EXPECT_EQ(converted(app::kTableWriteError, "UTF-8"), "\nОшибка записи в файл 'Kalvero.txt'.\n");
  EXPECT_EQ(converted(app::kDirectoryReadError, "UTF-8"), "\nОшибка чтения каталога.\n");
  EXPECT_EQ(converted(app::kOutOfMemory, "UTF-8"), "\nНе хватает памяти.\n");
  EXPECT_EQ(converted(app::kCompleted, "UTF-8"), "\nПрограмма Kalvero успешно завершена.\n");
}

// The compile-time conversion of the console texts, letter by letter,
// against iconv's code page 866.
TEST(TerminalCharset, TheCompilersCodePage866IsIconvs) {
  // As a static constexpr initializer, this forces encoding::cp866 to run at compile time. iconv
  // then decodes its bytes back, letter by letter.
  static constexpr auto kAlphabet =
      encoding::cp866("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяЁё 09AZaz.,'-");
  EXPECT_EQ(converted(kAlphabet.view(), "UTF-8"),
            "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяЁё 09AZaz.,'-");
}

// Every character of the upper half, box drawing, "°", "№" and the
// Ukrainian and Belarusian letters included.
TEST(TerminalCharset, TheCompilersCodePage866HasTheWholeUpperHalf) {
  static constexpr auto kUpperHalf = encoding::cp866(
      "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀рстуфх"
      "цчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■ ");
  std::string bytes;
  // The 128 bytes 0x80 to 0xFF in order. Equality means each character of the literal compiled to
  // its own position in the upper half.
  for (int byte = 0x80; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
  EXPECT_EQ(kUpperHalf.view(), bytes);
  EXPECT_EQ(converted(kUpperHalf.view(), "UTF-8"),
            "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
            "рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■ ");
}

TEST(TerminalCharset, EveryCyrillicLetterOfCodePage866) {
  std::string cp866;
  // 0x80 to 0xAF is 48 letters and 0xE0 to 0xF1 is 18 more, 66 in all. These bytes are written
  // directly, so iconv's mapping is checked without the compile-time table.
  for (int byte = 0x80; byte <= 0xAF; ++byte) cp866 += static_cast<char>(byte);
  for (int byte = 0xE0; byte <= 0xF1; ++byte) cp866 += static_cast<char>(byte);
  EXPECT_EQ(converted(cp866, "UTF-8"),
            "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
            "рстуфхцчшщъыьэюяЁё");
}

TEST(TerminalCharset, OtherCyrillicCharsets) {
  // "Программа" in KOI8-R and in Windows-1251.
  EXPECT_EQ(converted("\x8f\xe0\xae\xa3\xe0\xa0\xac\xac\xa0", "KOI8-R"),
            "\xf0\xd2\xcf\xc7\xd2\xc1\xcd\xcd\xc1");
  // The same code page 866 input is used in both calls; only the target charset differs.
  EXPECT_EQ(converted("\x8f\xe0\xae\xa3\xe0\xa0\xac\xac\xa0", "CP1251"),
            "\xcf\xf0\xee\xe3\xf0\xe0\xec\xec\xe0");
}

TEST(TerminalCharset, LettersTheCharsetLacksBecomeQuestionMarks) {
  // Conversion still succeeds. Each character the target cannot show becomes one '?', and the
  // ASCII around them passes through unchanged.
  EXPECT_EQ(converted("\n\x8d\xa5 OK\n", "ISO-8859-1"), "\n?? OK\n");
}

// False means no conversion was made. Both names given here for code page 866 are refused, as is a
// charset iconv does not know.
TEST(TerminalCharset, CodePage866ItselfOrAnUnknownCharsetIsNotConverted) {
  std::string out;
  EXPECT_FALSE(platform::convert_from_cp866("\x8d\xa5", "CP866", out));
  EXPECT_FALSE(platform::convert_from_cp866("\x8d\xa5", "ibm866", out));
  EXPECT_FALSE(platform::convert_from_cp866("\x8d\xa5", "NO-SUCH-CHARSET", out));
}

}  // namespace
