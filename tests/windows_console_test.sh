#!/usr/bin/env bash
# kalvero.exe with its standard output on a pseudo-terminal, which Wine
# presents to the program as a console: the messages must arrive readable,
# in the terminal's UTF-8, whatever code page the console has.
#   windows_console_test.sh KALVERO_EXE
set -euo pipefail
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# What the terminal shows, without Wine's cursor sequences and carriage
# returns.
on_terminal() {
  LANG=C.UTF-8 LC_ALL=C.UTF-8 script -qec "wine '$exe' $*" /dev/null </dev/null |
    sed -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r'
}

check() {
  local what="$1" expected="$2" got="$3"
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $what"
    echo "expected:"; printf '%s\n' "$expected" | od -c | head -20
    echo "got:"; printf '%s\n' "$got" | od -c | head -20
    exit 1
  fi
  echo "ok: $what"
}

# $(...) drops trailing newlines, so the texts end without theirs.
check "the run's messages" "
Не найден файл 'Sorvane.cfg'.

Программа Kalvero успешно завершена." "$(on_terminal)"

check "the help text" "
Программа Kalvero предназначена для составления общей таблицы настроек УЧПУ.
Таблица записывается в файл Kalvero.txt. Если в текущем каталоге находится файл
Sorvane.cfg, то таблица заполняется в соответствии с настройками этого файла,
иначе таблица создается для всех найденных настроек УЧПУ.
В файле Kalvero.txt создаются две таблицы с одинаковым содержанием, но первая
таблица не сортированная, а вторая - отсортирована по типу интерфейса." "$(on_terminal -h)"

# The table file is never converted: its header is ASCII, its length exact.
check "the table file beside it" "95" "$(wc -c <Kalvero.txt | tr -d ' ')"
