#!/usr/bin/env bash
# CPack builds a .deb with the program, the compressed man page and a Depends line
# computed from the binary; unpacked into a scratch root, the program runs.
# Usage: deb_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

command -v dpkg-shlibdeps >/dev/null || bash "$source_dir/scripts/install-build-deps" dpkg-dev

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  exit 1
fi
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "cpack made no single .deb:"
  ls -l "$scratch/out"
  exit 1
fi
deb=${debs[0]}

fail=0
depends=$(dpkg-deb -f "$deb" Depends)
if [[ "$depends" != *libc6* ]]; then
  echo "Depends does not name libc6: '$depends'"
  fail=1
fi

dpkg -c "$deb" | awk '{ print $NF }' >"$scratch/contents.txt"
for path in ./usr/bin/qorvit ./usr/share/man/man1/qorvit.1.gz \
            ./usr/share/bash-completion/completions/qorvit ./usr/share/doc/qorvit/copyright \
            ./usr/share/doc/qorvit/changelog.Debian.gz; do
  if ! grep -qxF "$path" "$scratch/contents.txt"; then
    echo "$path is not in the package"
    fail=1
  fi
done
if grep -qxF ./usr/share/man/man1/qorvit.1 "$scratch/contents.txt"; then
  echo "the package holds an uncompressed man page"
  fail=1
fi

dpkg -x "$deb" "$scratch/root"
doc=$scratch/root/usr/share/doc/qorvit
if [ -f "$doc/copyright" ] && ! head -n 1 "$doc/copyright" | grep -q '^Format: .*copyright-format/1\.0/$'; then
  echo "usr/share/doc/qorvit/copyright is not in Debian's machine-readable format"
  fail=1
fi
if [ -f "$doc/changelog.Debian.gz" ] &&
   ! gzip -dc "$doc/changelog.Debian.gz" | head -n 1 | grep -qF "qorvit ($(dpkg-deb -f "$deb" Version)) "; then
  echo "changelog.Debian.gz does not begin with the package's version"
  fail=1
fi
status=0
"$scratch/root/usr/bin/qorvit" </dev/null >"$scratch/usage.txt" 2>"$scratch/fault.txt" || status=$?
if [ $status -ne 1 ]; then
  echo "the installed qorvit without arguments exited with $status, not 1"
  fail=1
fi
if ! head -n 1 "$scratch/usage.txt" | grep -q '^\*\*\*\* Qorvit V '; then
  echo "the installed qorvit did not print its usage text:"
  cat "$scratch/usage.txt"
  fail=1
fi

if [ "$(cat "$scratch/fault.txt")" != "Kein Pfad angegeben" ]; then
  echo "the installed qorvit without arguments did not name the fault on standard error:"
  cat "$scratch/fault.txt"
  fail=1
fi
# The maintainer is the project's own address, not a stand-in of a template.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
if ! [[ $maintainer =~ ^Qorvit\ developers\ \<[a-z.-]+@qorvit\.org\>$ ]] ||
   [[ $maintainer == *noreply* || $maintainer == *example* ]]; then
  echo "the package's Maintainer is no project address: $maintainer"
  fail=1
fi
package_version=$(dpkg-deb -f "$deb" Version)
if [ "$("$scratch/root/usr/bin/qorvit" --version)" != "qorvit ${package_version%-*}" ]; then
  echo "qorvit --version does not say the package's upstream version ${package_version%-*}"
  fail=1
fi

if [ $fail -ne 0 ]; then
  echo "Package contents:"
  dpkg -c "$deb"
fi
exit $fail
