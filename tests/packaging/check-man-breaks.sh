#!/usr/bin/env bash
# check-man-breaks.sh MANPAGE...
# The pages are set without hyphenation and never break a name or an option
# at its hyphen: rendered at every width from 40 to 100 columns, no word is
# cut at a line end by a hyphen or a hyphenation mark. Prints the offending lines.
set -u
bad=0
for page in "$@"; do
  for width in $(seq 40 100); do
    out=$(preconv -e utf-8 "$page" | groff -man -Tutf8 -rLL="${width}n" -P-cbou 2>/dev/null | grep -nE -- '[[:alnum:]_][-‐]$')
    if [ -n "$out" ]; then
      echo "$page at $width columns:"
      echo "$out"
      bad=1
    fi
  done
done
exit $bad
