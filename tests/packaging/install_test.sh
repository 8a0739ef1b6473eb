#!/usr/bin/env bash
# `cmake --install` puts the program in bin/ and the gzip-compressed man page, the same
# text as docs/qorvit.1, in share/man/man1/.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build_dir" --prefix "$scratch/prefix" >"$scratch/install.log"

fail=0
if [ ! -x "$scratch/prefix/bin/qorvit" ]; then
  echo "bin/qorvit is missing or not executable"
  fail=1
fi
page="$scratch/prefix/share/man/man1/qorvit.1.gz"
if [ ! -f "$page" ]; then
  echo "share/man/man1/qorvit.1.gz is missing"
  fail=1
elif ! gzip -t "$page" 2>/dev/null; then
  echo "share/man/man1/qorvit.1.gz is not gzip-compressed"
  fail=1
elif ! gzip -dc "$page" | cmp -s - "$source_dir/docs/qorvit.1"; then
  echo "share/man/man1/qorvit.1.gz differs from docs/qorvit.1"
  fail=1
fi
if [ $fail -ne 0 ]; then
  echo "Installed files:"
  (cd "$scratch/prefix" && find . -type f | sort)
fi
exit $fail
