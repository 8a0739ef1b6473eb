#!/usr/bin/env bash
# cmake/wine-run with a stand-in for Wine and its server: what it passes on and the status it
# ends with, for a GoogleTest test (QORVIT_WINE_RUN_GTEST set, as ctest sets it) and for any
# other program.
# Usage: wine_run_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-in takes the program's name as what to do: "passes" prints a whole GoogleTest
# run of one test (Windows line ends), "cut-off" its first lines only, "fails" a failed
# run, "tells-setting" whether it sees QORVIT_WINE_RUN_GTEST before it passes; "starts-late"
# is once not started by Wine, then passes. Wine's own programs (wineboot, cmd) do nothing.
cat >"$scratch/wine" <<'STAND_IN'
#!/usr/bin/env bash
passes() {
  printf '[ RUN      ] Suite.Test\r\n[       OK ] Suite.Test (0 ms)\r\n'
  printf '[==========] 1 test from 1 test suite ran. (0 ms total)\r\n[  PASSED  ] 1 test.\r\n'
}
case $1 in
  passes) passes ;;
  cut-off) printf 'Running main() from gtest_main.cc\r\n[ RUN      ] Suite.Test\r\n' ;;
  fails)
    printf '[  FAILED  ] Suite.Test (0 ms)\r\n'
    exit 1
    ;;
  tells-setting)
    echo "setting: ${QORVIT_WINE_RUN_GTEST:-none}"
    passes
    ;;
  starts-late)
    if [ ! -e "$WINEPREFIX.started" ]; then
      touch "$WINEPREFIX.started"
      echo "wine client error:0: write: Bad file descriptor" >&2
      exit 1
    fi
    passes
    ;;
esac
STAND_IN
printf '#!/bin/sh\n' >"$scratch/wineserver"
chmod +x "$scratch/wine" "$scratch/wineserver"

fail=0
# check GTEST PROGRAM STATUS [ERROR]: wine-run ends with STATUS, passes on the program's
# output as it is, and writes ERROR (a pattern) on standard error, or nothing.
check() {
  local gtest=$1 program=$2 wanted=$3 error=${4:-}
  local what="$program (GoogleTest: ${gtest:-no})" status=0
  rm -f "$scratch/state/prefix.started"
  env ${gtest:+QORVIT_WINE_RUN_GTEST=1} QORVIT_WINE="$scratch/wine" \
    QORVIT_WINESERVER="$scratch/wineserver" \
    "$source_dir/cmake/wine-run" "$scratch/state" "$program" >"$scratch/out" 2>"$scratch/err" ||
    status=$?
  local expected
  expected=$("$scratch/wine" "${program/starts-late/passes}" || true)
  if [ "$status" -ne "$wanted" ]; then
    echo "$what: status $status, expected $wanted"
    fail=1
  fi
  if [ "$(cat "$scratch/out")" != "$expected" ]; then
    echo "$what: the output was not passed on as it was:"
    cat "$scratch/out"
    fail=1
  fi
  if { [ -z "$error" ] && [ -s "$scratch/err" ]; } ||
    { [ -n "$error" ] && ! grep -qE "$error" "$scratch/err"; }; then
    echo "$what: standard error is not ${error:-empty}:"
    cat "$scratch/err"
    fail=1
  fi
}

#     GoogleTest program       status standard error
check yes        passes        0
check yes        cut-off       1      'cut-off ended with status 0 but without .*PASSED'
check yes        fails         1
check yes        tells-setting 0
check yes        starts-late   0      'did not start starts-late .* starting it again'
check ""         cut-off       0
check ""         passes        0

exit $fail
