#!/usr/bin/env bash
# Builds the compressed files of an installation (the manual pages and the
# changelog) in two fresh build folders, configured as if on different days
# (SOURCE_DATE_EPOCH, which CMake's own time stamps follow) and a second
# apart, and fails unless both hold the same files with the same bytes: what
# the package ships must not depend on when it was built.
# Usage: tests/install/check_reproducible.sh <source-dir> [cmake-generator]
set -euo pipefail
src=$(cd "${1:?usage: check_reproducible.sh <source-dir> [generator]}" && pwd)
generator=${2:-Ninja}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for day in 1 2; do
  if [ "$day" -eq 2 ]; then sleep 1; fi
  export SOURCE_DATE_EPOCH=$((1700000000 + day * 86400))
  if ! { cmake -S "$src" -B "$work/$day" -G "$generator" -DONDREL_BUILD_TESTS=OFF &&
         cmake --build "$work/$day" --target ondrel_compressed; } >"$work/log" 2>&1; then
    cat "$work/log" >&2
    echo "FAIL: the compressed files did not build" >&2
    exit 1
  fi
  (cd "$work/$day" && find . -name '*.gz' -printf '%P\n' | LC_ALL=C sort) >"$work/list.$day"
done

status=0
if ! grep -qxF doc/changelog.Debian.gz "$work/list.1" || ! grep -q '\.1\.gz$' "$work/list.1"; then
  echo "FAIL: the build made no compressed changelog or manual page:" $(cat "$work/list.1") >&2
  status=1
fi
if ! diff -u --label first --label second "$work/list.1" "$work/list.2"; then
  echo "FAIL: the two builds made different compressed files" >&2
  status=1
fi
while IFS= read -r file; do
  if [ -f "$work/2/$file" ] && ! cmp -s "$work/1/$file" "$work/2/$file"; then
    echo "FAIL: $file differs between two builds of the same source" >&2
    status=1
  fi
done <"$work/list.1"

if [ "$status" -eq 0 ]; then
  echo "reproducible: $(wc -l <"$work/list.1") compressed files, the same bytes in both builds"
fi
exit "$status"
