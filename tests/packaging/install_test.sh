#!/usr/bin/env bash
# `cmake --install` works after any build, also one of the program alone (what
# scripts/try-sample builds): it puts the program in bin/, the gzip-compressed man page (the
# same text as docs/qorvit.1) in share/man/man1/, the bash completion and the licence.
# Usage: install_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! { cmake -S "$source_dir" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$scratch/build" --target qorvit &&
       cmake --install "$scratch/build" --prefix "$scratch/prefix"; } >"$scratch/log" 2>&1; then
  cat "$scratch/log"
  exit 1
fi

fail=0
prefix=$scratch/prefix
if [ ! -x "$prefix/bin/qorvit" ]; then
  echo "bin/qorvit is missing or not executable"
  fail=1
fi
page="$prefix/share/man/man1/qorvit.1.gz"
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
for file in share/bash-completion/completions/qorvit share/doc/qorvit/copyright \
            share/doc/qorvit/changelog.Debian.gz; do
  if [ ! -f "$prefix/$file" ]; then
    echo "$file is missing"
    fail=1
  fi
done
if [ $fail -ne 0 ]; then
  echo "Installed files:"
  (cd "$prefix" && find . -type f | sort)
fi
exit $fail
