#!/usr/bin/env bash
# The bash completion, sourced in a plain bash without bash-completion's helpers, offers
# the options after "-" (their keys in any case) and file names otherwise.
# Usage: completion_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/fw"
touch "$scratch/fw/a.bin" "$scratch/fw/b.bin" "$scratch/firmware.img"

# Prints what the completion offers for the words, the last one being completed.
complete_words() {
  (cd "$scratch" && bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _qorvit
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    _ "$source_dir/share/bash-completion/completions/qorvit" "$@")
}

fail=0
expect() {  # expect "OFFERED" WORDS...
  local wanted=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$wanted" ]; then
    echo "for '$*': expected '$wanted', got '$got'"
    fail=1
  fi
}

expect "-S -S= -S=# -Section: " qorvit -s
expect "-Section: " qorvit fw -Se
expect "-W -WIDE " qorvit -w
expect "-ANSI -ASCII " qorvit -a
expect "--help " qorvit --he
expect "--dry-run " qorvit fw --DRY
expect "-O= " qorvit -o
expect "firmware.img fw/ " qorvit f
expect "fw/a.bin fw/b.bin " qorvit -O=abc fw/
expect "--dry-run --help --hits-only --json --quiet --summary --threads= --version " qorvit --
expect "--threads= " qorvit -O=abc --th
expect "--help --hits-only " qorvit --h
expect "" qorvit -- -x
expect "fw/a.bin fw/b.bin " qorvit -- fw/
exit $fail
