#!/usr/bin/env bash
# check-manpage.sh PROGRAM MANPAGE [subcommands]
# Every option the program's --help names appears in its man page; with
# "subcommands", every subcommand of the list has its own section there and
# every option of its usage line appears too. Prints what is missing.
set -u
prog=$1
page=$2
mode=${3:-}
help=$("$prog" --help 2>&1) || true
# The man page's text as a reader sees it: roff escapes of '-' undone.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
missing=0
for opt in $(grep -oE -- '(^|[ [(,])--[a-z][a-z0-9-]*' <<<"$help" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
  if ! grep -qF -- "$opt" <<<"$text"; then
    echo "$page: option $opt of --help is not described"
    missing=1
  fi
done
if [ "$mode" = subcommands ]; then
  for cmd in $(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<<"$help"); do
    if ! grep -qE "^\.SS \"?$cmd\b" "$page"; then
      echo "$page: subcommand $cmd has no section (.SS $cmd)"
      missing=1
    fi
  done
fi
exit $missing
