#!/bin/sh
# Fails when the Windows executable imports a function outside the list of
# those that Windows XP SP3 has, or asks for a Windows newer than XP.
#   check-imports.sh OBJDUMP EXECUTABLE LIST
objdump=$1 exe=$2 list=$3
headers=$("$objdump" -p "$exe") || exit 1
imports=$(printf '%s\n' "$headers" | awk -F'\t' '
  /DLL Name/ { split($2, a, ": "); dll = a[2]; next }
  dll != "" && NF >= 3 && $3 ~ /^ *[0-9]+ +[A-Za-z_]/ { split($3, b, " "); print dll " " b[2] }' | sort -u)
allowed=$(grep -v '^#' "$list" | sed '/^$/d' | sort -u)
unknown=$(printf '%s\n' "$imports" | comm -23 - "$(printf '%s\n' "$allowed" >"$exe.allowed"; echo "$exe.allowed")")
rm -f "$exe.allowed"
status=0
if [ -n "$unknown" ]; then
  echo "$exe imports what is not known to be on Windows XP SP3 (add it to $list only once it is):"
  printf '  %s\n' $unknown | paste - -
  status=1
fi
for field in MajorSubsystemVersion MajorOSystemVersion; do
  version=$(printf '%s\n' "$headers" | awk -v f="$field" '$1 == f { print $2 }')
  if [ -n "$version" ] && [ "$version" -gt 5 ]; then
    echo "$exe asks for Windows $version ($field)"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$exe imports $(printf '%s\n' "$imports" | wc -l) functions, all on Windows XP SP3"
exit $status
