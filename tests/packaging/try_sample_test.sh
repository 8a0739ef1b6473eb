#!/usr/bin/env bash
# scripts/try-sample patches the sample in a scratch directory that it removes afterwards,
# and exits with the program's own exit status, also when the program fails.
# Usage: try_sample_test.sh SOURCE_DIR QORVIT_BINARY
set -euo pipefail
source_dir=$1
binary=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp"

fail=0
run() {  # run EXPECTED_STATUS BINARY
  local status=0
  TMPDIR=$scratch/tmp QORVIT_BINARY=$2 bash "$source_dir/scripts/try-sample" \
    >"$scratch/out" 2>&1 || status=$?
  if [ "$status" -ne "$1" ]; then
    echo "try-sample with $2 exited with $status, not $1:"
    cat "$scratch/out"
    fail=1
  fi
  if [ -n "$(ls -A "$scratch/tmp")" ]; then
    echo "try-sample with $2 left its scratch directory behind:"
    ls -lR "$scratch/tmp"
    fail=1
  fi
}

run 0 "$binary"
grep -q ' 2 Treffer geschrieben zu ' "$scratch/out" || { echo "no patched copy reported"; fail=1; }
printf '#!/bin/sh\nexit 3\n' >"$scratch/failing"
chmod +x "$scratch/failing"
run 3 "$scratch/failing"
exit $fail
