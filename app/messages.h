// The console texts, exactly as the program prints them; the compiler turns
// them into code page 866.
#ifndef KALVERO_APP_MESSAGES_H
#define KALVERO_APP_MESSAGES_H

#include <string_view>

#include "encoding/cp866.h"

namespace app {

namespace text {
inline constexpr auto kHelp1 =
    encoding::cp866("\nПрограмма Kalvero предназначена для составления общей таблицы настроек УЧПУ.\n");
inline constexpr auto kHelp2 =
    encoding::cp866("Таблица записывается в файл Kalvero.txt. Если в текущем каталоге находится файл\n");
inline constexpr auto kHelp3 =
    encoding::cp866("Sorvane.cfg, то таблица заполняется в соответствии с настройками этого файла,\n");
inline constexpr auto kHelp4 = encoding::cp866("иначе таблица создается для всех найденных настроек УЧПУ.\n");
inline constexpr auto kHelp5 =
    encoding::cp866("В файле Kalvero.txt создаются две таблицы с одинаковым содержанием, но первая\n");
inline constexpr auto kHelp6 =
    encoding::cp866("таблица не сортированная, а вторая - отсортирована по типу интерфейса.\n");
inline constexpr auto kSelectionNotFound = encoding::cp866("\nНе найден файл 'Sorvane.cfg'.\n");
inline constexpr auto kSelectionReadError = encoding::cp866("\nОшибка чтения файла 'Sorvane.cfg'.\n");
inline constexpr auto kCannotOpenTable = encoding::cp866("\nНе могу открыть файл 'Kalvero.txt'\n");
inline constexpr auto kTableWriteError = encoding::cp866("\nОшибка записи в файл 'Kalvero.txt'.\n");
inline constexpr auto kDirectoryReadError = encoding::cp866("\nОшибка чтения каталога.\n");
inline constexpr auto kFileReadError = encoding::cp866("\nОшибка чтения файла: таблица неполна.\n");
inline constexpr auto kFileReadErrorTableKept =
    encoding::cp866("\nОшибка чтения файла: оставлена прошлая таблица.\n");
// The one line on standard error that says why a run failed, in parts.
inline constexpr auto kWhyPrefix = encoding::cp866("Kalvero: ");
inline constexpr auto kWhyNoSpace = encoding::cp866("нет места на диске для файла 'Kalvero.txt'");
inline constexpr auto kWhyReadOnly = encoding::cp866("файловая система только для чтения");
inline constexpr auto kWhyDenied = encoding::cp866("нет прав на запись файла 'Kalvero.txt'");
inline constexpr auto kWhyHeld = encoding::cp866("файл 'Kalvero.txt' занят другой программой");
inline constexpr auto kWhyNotAFile = encoding::cp866("'Kalvero.txt' не является обычным файлом");
inline constexpr auto kWhyTableIoError = encoding::cp866("ошибка ввода-вывода в файле 'Kalvero.txt'");
inline constexpr auto kWhySelection = encoding::cp866("файл 'Sorvane.cfg' есть, но прочитать его не удалось");
inline constexpr auto kWhyFileBefore = encoding::cp866("не удалось прочитать файл '");
inline constexpr auto kWhyFileAfter = encoding::cp866("'");
inline constexpr auto kWhyDirectory = encoding::cp866("каталог прочитан не до конца");
// Whole, so that saying it takes no memory.
inline constexpr auto kWhyOutOfMemory = encoding::cp866("Kalvero: не хватает памяти.\n");
inline constexpr auto kWhyTableKept = encoding::cp866("; таблица 'Kalvero.txt' не изменена.\n");
inline constexpr auto kWhyTablePartial = encoding::cp866("; таблица 'Kalvero.txt' записана не полностью.\n");
inline constexpr auto kWhyTableWithout = encoding::cp866("; таблица 'Kalvero.txt' записана без него.\n");
inline constexpr auto kWhyStopped =
    encoding::cp866("Kalvero: работа прервана; таблица 'Kalvero.txt' не изменена.\n");
inline constexpr auto kOutOfMemory = encoding::cp866("\nНе хватает памяти.\n");
inline constexpr auto kCompleted = encoding::cp866("\nПрограмма Kalvero успешно завершена.\n");
}  // namespace text

// Printed, one line per write, when the program is given any argument.
inline constexpr std::string_view kHelpLines[] = {text::kHelp1.view(), text::kHelp2.view(),
                                                  text::kHelp3.view(), text::kHelp4.view(),
                                                  text::kHelp5.view(), text::kHelp6.view()};

inline constexpr std::string_view kSelectionNotFound = text::kSelectionNotFound.view();
// Sorvane.cfg is there but could not be read: the run stops before the
// table is created, so the last good table stays whole.
inline constexpr std::string_view kSelectionReadError = text::kSelectionReadError.view();
inline constexpr std::string_view kCannotOpenTable = text::kCannotOpenTable.view();
inline constexpr std::string_view kTableWriteError = text::kTableWriteError.view();
// The directory could not be listed to its end; the table holds what was.
inline constexpr std::string_view kDirectoryReadError = text::kDirectoryReadError.view();
// A file of the directory was there but could not be read; the table holds
// every other unit.
inline constexpr std::string_view kFileReadError = text::kFileReadError.view();
inline constexpr std::string_view kFileReadErrorTableKept = text::kFileReadErrorTableKept.view();
inline constexpr std::string_view kOutOfMemory = text::kOutOfMemory.view();
inline constexpr std::string_view kCompleted = text::kCompleted.view();

}  // namespace app

#endif  // KALVERO_APP_MESSAGES_H
