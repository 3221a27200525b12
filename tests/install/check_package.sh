#!/usr/bin/env bash
# Checks a Debian package of ondrel as scripts/package.sh builds it: its
# control fields, that it holds exactly the expected files under /usr, that
# its Depends name the Debian package of every shared library its programs
# need, its manual pages gzipped, its copyright file in the machine-readable
# format, its changelog, that lintian finds no error in it, and that ondrel,
# unpacked into a throwaway root, runs there and analyses the example it
# ships. Installs lintian and groff with apt-get when they are missing (as
# root).
# Usage: tests/install/check_package.sh <ondrel_VERSION_ARCH.deb>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
. "$here/checks.sh"

deb=${1:?usage: check_package.sh <package.deb>}
bash "$src/scripts/install-missing.sh" lintian groff-base
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

field() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -n 's/^project(ondrel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
for check in "Package ondrel" "Version $version" "Section sound" \
             "Architecture $(dpkg --print-architecture)"; do
  name=${check%% *} want=${check#* }
  got=$(field "$name")
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name is '$got', not '$want'" >&2
    status=1
  fi
done
depends=$(field Depends)

expected_files "$src" | sed 's#^#usr/#' >"$work/expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's#^\./##' | LC_ALL=C sort >"$work/packaged"
same_files "the package" "$work/expected" "$work/packaged" || status=1

root="$work/root"
dpkg -x "$deb" "$root"

# Every shared library that a packaged program names as needed comes from a
# Debian package; that package must be among the dependencies.
depends_names=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | awk 'NF { print $1 }')
for program in "$root"/usr/bin/*; do
  for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    lib=$(ldd "$program" | awk -v so="$soname" '$1 == so && $2 == "=>" { print $3 }')
    owner=""
    if [ -n "$lib" ]; then
      owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null || true)
      owner=$(printf '%s\n' "$owner" | head -n 1 | cut -d: -f1)
    fi
    if [ -z "$owner" ]; then
      echo "FAIL: $(basename "$program") needs $soname, which no Debian package holds" >&2
      status=1
    elif ! printf '%s\n' "$depends_names" | grep -qxF "$owner"; then
      echo "FAIL: $(basename "$program") needs $soname from $owner, missing in Depends: $depends" >&2
      status=1
    fi
  done
done

check_man_pages "$root/usr/share/man/man1" "$src" || status=1
check_copyright "$root/usr/share/doc/ondrel/copyright" "$src" || status=1
check_changelog "$root/usr/share/doc/ondrel/changelog.Debian.gz" "$version" "$(field Maintainer)" || status=1

# Debian's own checks of the package. An error (E:) fails the check; the
# warnings and notes are shown, to judge, and left to pass.
if ! lintian --display-info --fail-on none "$deb" >"$work/lintian" 2>"$work/lintian.err"; then
  echo "FAIL: lintian did not run on $deb:" >&2
  cat "$work/lintian.err" >&2
  status=1
fi
if [ -s "$work/lintian" ]; then
  echo "lintian:"
  sed 's/^/  /' "$work/lintian"
fi
if grep -q '^E: ' "$work/lintian"; then
  echo "FAIL: lintian reports errors in the package" >&2
  status=1
fi

check_runs "$root/usr/bin/ondrel" "$version" || status=1
check_example_run "$root/usr/bin/ondrel" "$root/usr/share/doc/ondrel/examples" || status=1

if [ "$status" -eq 0 ]; then
  echo "package check passed: $(wc -l <"$work/packaged") files; Depends: $depends"
fi
exit "$status"
