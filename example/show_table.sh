#!/bin/sh
# Shows a Kalvero.txt as a person reads it on this terminal, set apart from
# the build's output: unit names converted from code page 866 into the
# terminal's character set, CR LF shown as line ends. The file itself is
# left as it is.
#   show_table.sh TABLE
set -eu
table="$1"
charset=$(locale charmap 2>/dev/null || true)
case "$charset" in
  "" | ANSI_X3.4-1968 | ASCII | US-ASCII) charset=UTF-8 ;;  # terminals without a locale are UTF-8
esac
printf '\n\n======== %s (unit names shown in %s; the file keeps code page 866) ========\n\n' "$table" "$charset"
iconv -f CP866 -t "$charset" "$table" | tr -d '\r'
printf '\n======== end of the table ========\n\n'
