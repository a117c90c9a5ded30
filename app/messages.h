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
inline constexpr std::string_view kOutOfMemory = text::kOutOfMemory.view();
inline constexpr std::string_view kCompleted = text::kCompleted.view();

}  // namespace app

#endif  // KALVERO_APP_MESSAGES_H
