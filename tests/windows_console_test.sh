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
  LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 script -qec "wine '$exe' $*" /dev/null </dev/null |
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

# Ctrl+C on the console while the table is being written: the new table is
# removed, the last table stays, and the program ends as Windows ends a
# program stopped from its console (0xC000013A, of which the host sees the
# low byte, 58).
mkdir shop
cd shop
seq -f 'O%g.NC' 1 20000 | xargs touch
printf 'the last table\r\n' >Kalvero.txt
mkfifo ../keys
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 script -qec "wine '$exe'; echo status=\$?" /dev/null <../keys >../console 2>&1 &
exec 3>../keys
# The run's new table has letters of its own: a glob finds it.
new_table_appeared() {
  local found
  for found in Kalvero.txt.kalvero-new-*; do
    [ -e "$found" ] && return 0
  done
  return 1
}
for _ in $(seq 1 3000); do
  new_table_appeared && break
  sleep 0.01
done
new_table_appeared || { echo "FAIL: the new table never appeared"; exit 1; }
printf '\003' >&3
wait $!
exec 3>&-
check "the status after Ctrl+C" "status=58" "$(tr -d '\r' <../console | grep -ao 'status=[0-9]*')"
check "the last table after Ctrl+C" "the last table" "$(tr -d '\r' <Kalvero.txt)"
check "no new table left after Ctrl+C" "" "$(ls | grep -F kalvero-new || true)"
