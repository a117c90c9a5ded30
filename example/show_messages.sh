#!/bin/sh
# Runs Kalvero (the command given, run in the current directory) and shows
# what it printed as a person reads it: Kalvero prints code page 866 when
# its output is not a terminal (here it never is), and this converts it
# into the character set of the locale (UTF-8 without one), with CR LF
# shown as line ends, whether the demo's own output is a terminal, a pipe
# or a log. Ends with Kalvero's exit status.
#   show_messages.sh COMMAND...
set -u
charset=$(locale charmap 2>/dev/null || true)
case "$charset" in
  "" | ANSI_X3.4-1968 | ASCII | US-ASCII) charset=UTF-8 ;;  # terminals without a locale are UTF-8
esac
printed=$(mktemp)
trap 'rm -f "$printed"' EXIT
"$@" >"$printed"
status=$?
printf '\n======== what Kalvero printed (shown in %s; it prints code page 866) ========\n' "$charset"
iconv -f CP866 -t "$charset" "$printed" | tr -d '\r'
printf '======== exit status %s ========\n' "$status"
exit "$status"
