#!/usr/bin/env bash
# The installed man page renders without a groff or man warning, and its OPTIONS section
# has an entry for every option key the program accepts.
# Its title line names the version that CMake's project() states.
# Usage: man_page_test.sh SOURCE_DIR MAN_PAGE VERSION
set -euo pipefail
source_dir=$1
page=$2
version=$3

command -v man >/dev/null || bash "$source_dir/scripts/install-build-deps" man-db

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

MANWIDTH=80 man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/warnings.txt"
if [ -s "$scratch/warnings.txt" ]; then
  echo "man reports warnings for $page:"
  cat "$scratch/warnings.txt"
  exit 1
fi

# The entries' tags are the lines of the OPTIONS section indented by exactly seven blanks
# after its first paragraph (which explains the prefix rule and may begin a line with "-").
awk '
  /^[A-Z]/ { in_options = ($0 == "OPTIONS"); intro = in_options; next }
  in_options && intro && /^$/ { intro = 0; next }
  in_options && !intro && /^       -/ { print }
' "$scratch/page.txt" >"$scratch/tags.txt"

missing=()
for key in O N E M SECTION S WIDE W P I J ANSI ASCII UNICODE BOTH V; do
  if ! grep -qiE "(^ {7}|, )-${key}([=:, ]|$)" "$scratch/tags.txt"; then
    missing+=("-$key")
  fi
done
for long in threads= dry-run json hits-only summary quiet help version; do
  grep -qE "^ {7}--${long}" "$scratch/tags.txt" || missing+=("--$long")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "The OPTIONS section of $page has no entry for: ${missing[*]}"
  echo "Entries found:"
  cat "$scratch/tags.txt"
  exit 1
fi

if ! gzip -dc "$page" | grep -q "^\.TH QORVIT 1 .* \"qorvit $version\" "; then
  echo "The title line of $page does not name qorvit $version:"
  gzip -dc "$page" | grep '^\.TH'
  exit 1
fi
