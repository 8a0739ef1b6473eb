#!/usr/bin/env bash
# scripts/check-structure on scratch copies of the tree: the tree as it is passes, and each
# row below plants one fault in a fresh copy, which the check must refuse with its reason.
# Usage: check_structure_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fresh_copy() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/scripts"
  cp -r "$source_dir/src" "$source_dir/tests" "$source_dir/bench" "$scratch/tree/"
  cp "$source_dir/scripts/check-structure" "$scratch/tree/scripts/"
}

fresh_copy
if ! out=$(bash "$scratch/tree/scripts/check-structure" 2>&1); then
  printf 'the tree as it is fails the check:\n%s\n' "$out"
  exit 1
fi

# Each row: what is planted | the file | the line appended to it (or a command) | a word of the reason.
failures=0
while IFS='|' read -r what file planted reason; do
  [ -n "$what" ] || continue
  fresh_copy
  case $planted in
    mkdir:*) mkdir -p "$scratch/tree/${planted#mkdir:}" ;;
    touch:*) touch "$scratch/tree/${planted#touch:}" ;;
    *) printf '%s\n' "$planted" >>"$scratch/tree/$file" ;;
  esac
  if out=$(bash "$scratch/tree/scripts/check-structure" 2>&1); then
    echo "not refused: $what"
    failures=$((failures + 1))
  elif ! grep -q -- "$reason" <<<"$out"; then
    printf 'refused without the reason "%s": %s\n%s\n' "$reason" "$what" "$out"
    failures=$((failures + 1))
  fi
done <<'ROWS'
the hit queue includes the run|src/qorvit/parallel/hit_queue.cpp|#include "qorvit/run.h"|parallel/ may include only
the hit queue includes the file system|src/qorvit/parallel/hit_queue.h|#include "platform/file_system.h"|parallel/ may include only
the pattern language includes the walk|src/qorvit/pattern/pattern_compiler.cpp|#include "qorvit/walk/walk.h"|pattern/ may include only
the records include the command line|src/qorvit/records/settings.h|#include "qorvit/cli/command_line.h"|records/ may include only
the command line includes the pattern compiler|src/qorvit/cli/command_line.cpp|#include "qorvit/pattern/pattern_compiler.h"|cli/ may include only
the output includes the per-file step|src/qorvit/output/output_name.cpp|#include "qorvit/file/process_file.h"|output/ may include only
the search includes the walk|src/qorvit/search/hit_search.cpp|#include "qorvit/walk/walk.h"|search/ may include only
the reader includes the settings|src/tfile/tfile.cpp|#include "qorvit/records/settings.h"|tfile/ may include only
an include without its module|src/qorvit/file/process_file.cpp|#include "settings.h"|without its module directory
a platform test outside a platform folder|src/qorvit/walk/walk.cpp|#ifdef _WIN32|name a platform outside
a POSIX header outside its folder|src/qorvit/walk/walk.cpp|#include "platform/posix/files_posix.h"|which only a posix/ directory may
a source at the top of the program|src/qorvit/helpers.cpp|touch:src/qorvit/helpers.cpp|stands outside the rooms
a test folder without its source folder|tests/qorvit/threads|mkdir:tests/qorvit/threads|tests/ mirrors src/
ROWS

[ "$failures" -eq 0 ] || exit 1
echo "check-structure refuses every planted fault"
