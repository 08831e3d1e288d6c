#!/usr/bin/env bash
# check-completion.sh COMPLETION KORVEL-CLI
# The bash completion offers each subcommand's own options, each once.
completion=$1
cli=$2
# The system's completion helpers where they are installed (as on a desktop),
# else the script's own fallback.
if [ -r /usr/share/bash-completion/bash_completion ]; then
  # shellcheck disable=SC1091
  source /usr/share/bash-completion/bash_completion
fi
# shellcheck disable=SC1090
source "$completion"
complete_words() {
  COMP_WORDS=("$cli" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _korvel_cli
  printf '%s\n' "${COMPREPLY[@]}"
}
fail=0
expect() { # expect "WORDS AFTER korvel-cli" has|lacks ITEM...
  local words mode line=$1
  read -r -a words <<<"$1"
  [ "${1: -1}" = " " ] && words+=("")
  mode=$2
  shift 2
  local got
  got=$(complete_words "${words[@]}")
  for o in "$@"; do
    local n
    n=$(grep -cxF -- "$o" <<<"$got")
    if [ "$mode" = has ] && [ "$n" -ne 1 ]; then
      echo "korvel-cli $line: $o offered $n times, expected once"; fail=1
    elif [ "$mode" = lacks ] && [ "$n" -ne 0 ]; then
      echo "korvel-cli $line: $o offered, expected not"; fail=1
    fi
  done
}
expect "read --" has --port --speed --record --no-history --folder
expect "read -" has -v --port
expect "history --" has --csv --set-aside-damaged --protocol --visit --operation --folder
expect "history --" lacks --port --speed --record
expect "send --" has --no-checksum --no-wait --timeout --port --speed
expect "fiscalize --" has --pod --yes --dry-run --generation --port
expect "compile -" has -o
expect "compile --" lacks --port
expect " " has header fiscalize history --version
exit $fail
