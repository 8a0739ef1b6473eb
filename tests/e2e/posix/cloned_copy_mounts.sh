#!/usr/bin/env bash
# Runs the tests of copies made as clones (ClonedCopyPosixE2E) on the file systems that
# share storage between files, XFS and btrfs, each made in an image file and loop-mounted
# for the run, and always unmounted and removed afterwards. Mounting needs root and a kernel
# and sandbox that allow loop devices; where they do not, the test is skipped (exit 77)
# with the reason. The runs go side by side, each printed when done.
# Usage: cloned_copy_mounts.sh TEST_BINARY SOURCE_DIR
set -uo pipefail
tests=$1
source_dir=$2

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: mounting a file system image needs root"
  exit 77
fi
if ! command -v mkfs.xfs >/dev/null || ! command -v mkfs.btrfs >/dev/null; then
  bash "$source_dir/scripts/install-build-deps" xfsprogs btrfs-progs >/dev/null 2>&1
fi

scratch=$(mktemp -d)
mounted=()
runs=()
cleanup() {
  for run in "${runs[@]}"; do
    kill "$run" 2>/dev/null
    wait "$run" 2>/dev/null
  done
  for point in "${mounted[@]}"; do
    umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

status=0
tested=0
logs=()
for kind in xfs btrfs; do
  if ! command -v "mkfs.$kind" >/dev/null; then
    echo "$kind: mkfs.$kind is missing and could not be installed"
    continue
  fi
  image=$scratch/$kind.img
  point=$scratch/$kind
  mkdir "$point"
  # The tests' files, one of over 4 GiB among them, are sparse or clones of each other:
  # they take a few MiB of the image.
  truncate -s 512M "$image"
  if [ "$kind" = xfs ]; then
    made=$(mkfs.xfs -q -m reflink=1 "$image" 2>&1)
  else
    made=$(mkfs.btrfs -q "$image" 2>&1)
  fi || {
    echo "$kind: no file system could be made: $made"
    continue
  }
  if ! refused=$(mount -o loop "$image" "$point" 2>&1); then
    echo "$kind: this kernel or sandbox mounts no image: $refused"
    continue
  fi
  mounted+=("$point")
  # Two halves of the tests at a time on each: the search through a file of 4 GiB, once
  # for a copy and once for a patch, takes most of the time.
  for shard in 0 1; do
    TMPDIR=$point QORVIT_CLONES_REQUIRED=1 GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard \
      "$tests" --gtest_filter='ClonedCopyPosixE2E.*' --gtest_brief=1 \
      >"$scratch/$kind.$shard.log" 2>&1 &
    runs+=($!)
    logs+=("$kind.$shard")
  done
  tested=$((tested + 1))
done

for i in "${!runs[@]}"; do
  wait "${runs[$i]}" || status=1
  echo "== ${logs[$i]/./, part }"
  cat "$scratch/${logs[$i]}.log"
done
runs=()

if [ "$tested" -eq 0 ]; then
  echo "skipped: no file system that shares storage could be mounted"
  exit 77
fi
exit $status
