#!/usr/bin/env bash
# The completion offers the commands, then only the options of the command
# given, and the component names after --only.
set -uo pipefail
source "$1"

complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quorvex_backup
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

failed=0
expect() {
  local expected=$1
  shift
  local got
  got=$(complete_line "$@")
  if [ "$got" != "$expected" ]; then
    echo "backup ${*:2}: expected [$expected], got [$got]"
    failed=1
  fi
}

expect "--backup --help --install-timer --list --verify --version " backup ""
expect "--verify --version " backup --ve
expect "--folder --identity --keep --only " backup --backup ""
expect "--folder --json " backup --list ""
expect "--password-stdin " backup --verify a.qvx ""
expect "Message Rules Messages " backup --backup --only Mes
expect "" backup --help ""
exit $failed
