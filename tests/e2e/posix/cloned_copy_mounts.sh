#!/usr/bin/env bash
# Runs the tests of copies made as clones (ClonedCopyPosixE2E) on the file systems that
# share storage between files, XFS and btrfs, each made in an image file and loop-mounted
# for the run, and always unmounted and removed afterwards. Mounting needs root and a kernel
# and sandbox that allow loop devices; where they do not, the test is skipped (exit 77)
# with the reason.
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
cleanup() {
  for point in "${mounted[@]}"; do
    umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

status=0
tested=0
for kind in xfs btrfs; do
  if ! command -v "mkfs.$kind" >/dev/null; then
    echo "$kind: mkfs.$kind is missing and could not be installed"
    continue
  fi
  image=$scratch/$kind.img
  point=$scratch/$kind
  mkdir "$point"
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
  echo "== $kind"
  TMPDIR=$point QORVIT_CLONES_REQUIRED=1 "$tests" --gtest_filter='ClonedCopyPosixE2E.*' \
    --gtest_brief=1 || status=1
  tested=$((tested + 1))
done

if [ "$tested" -eq 0 ]; then
  echo "skipped: no file system that shares storage could be mounted"
  exit 77
fi
exit $status
