#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what lands there:
# exactly the programs, their manual pages, the bundled example, the
# copyright file and the changelog (no static library, header or test
# program), the example files unchanged, no run path into the build tree,
# manual pages gzipped as Debian wants them and rendering without warnings, a
# machine-readable copyright file, a changelog entry for the version, and an
# installed ondrel that runs from there and analyses the installed example.
# Usage: tests/install/check_install.sh [build-dir]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/checks.sh"

build=$(cd "${1:-$here/../../build}" && pwd)
src=""
if [ -f "$build/CMakeCache.txt" ]; then
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
fi
if [ -z "$src" ]; then
  echo "FAIL: $build is not a configured build folder" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blank"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

status=0
expected_files "$src" >"$work/expected"
(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$work/installed"
same_files "the installation" "$work/expected" "$work/installed" || status=1

for f in README.md bell.preset tubular_bells_c4.wav; do
  if ! cmp -s "$src/examples/$f" "$prefix/share/doc/ondrel/examples/$f"; then
    echo "FAIL: installed example $f differs from examples/$f" >&2
    status=1
  fi
done

if command -v readelf >/dev/null; then
  for program in "$prefix"/bin/*; do
    if readelf -d "$program" | grep -E 'RPATH|RUNPATH' | grep -qF -e "$build" -e "$src"; then
      echo "FAIL: $(basename "$program") keeps a run path into the build tree" >&2
      status=1
    fi
  done
else
  echo "skipped: run paths (readelf is not installed)"
fi

check_man_pages "$prefix/share/man/man1" "$src" || status=1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
maintainer=$(sed -n 's/^ONDREL_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
check_copyright "$prefix/share/doc/ondrel/copyright" "$src" || status=1
check_changelog "$prefix/share/doc/ondrel/changelog.Debian.gz" "$version" "$maintainer" || status=1
check_runs "$prefix/bin/ondrel" "$version" || status=1

check_example_run "$prefix/bin/ondrel" "$prefix/share/doc/ondrel/examples" || status=1

if [ "$status" -eq 0 ]; then
  echo "install check passed: $(wc -l <"$work/installed") files"
fi
exit "$status"
