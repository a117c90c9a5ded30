#!/bin/sh
# Runs a Windows program of the build under Wine, for the tests.
#
# Wine 8's own loader now and then dies by SIGSEGV as a short-lived process
# exits: a thread that Wine started for the process is still in a call to
# the Wine server when the process tears down. The program has done all its
# work by then. Faults of the program itself never look like this: Wine
# turns them into Windows statuses (an access violation ends the process
# with status 5, abort() with 3), and the loader lives on to report them.
# So a run that the host killed by SIGSEGV is Wine's failure, and it is run
# again, three runs at most; every other status is the program's and passes
# through as it is.
#
# Wine spells Windows names in the host's locale, and takes the ANSI code
# page from it: without one (LANG unset) a Cyrillic or CJK name cannot be
# made at all. The tests run as a Russian shop's PC does, under a Russian
# UTF-8 locale (ANSI code page 1251), whatever the machine's; the locale
# must exist (.ci/run makes it).
LC_ALL=ru_RU.UTF-8
export LC_ALL
attempt=1
while :; do
  wine "$@"
  status=$?
  if [ "$status" -ne 139 ] || [ "$attempt" -ge 3 ]; then
    exit "$status"
  fi
  echo "run-under-wine.sh: Wine itself died by SIGSEGV (run $attempt); running again" >&2
  attempt=$((attempt + 1))
done
