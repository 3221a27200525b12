# Sourced by the install checks: the files that an installation holds,
# relative to its prefix, one a line, sorted. The companion programs install
# themselves and their manual pages when their folders are in the source tree.
# Usage: expected_files <source-dir>
expected_files() {
  local src=$1
  {
    printf '%s\n' bin/ondrel share/man/man1/ondrel.1 \
      share/doc/ondrel/examples/README.md \
      share/doc/ondrel/examples/bell.preset \
      share/doc/ondrel/examples/tubular_bells_c4.wav
    local companion
    for companion in render plot; do
      if [ -f "$src/$companion/CMakeLists.txt" ]; then
        printf '%s\n' "bin/ondrel-$companion" "share/man/man1/ondrel-$companion.1"
      fi
    done
  } | LC_ALL=C sort
}

# Fails unless the listing of a tree (relative paths, one a line) is exactly
# the expected one; prints the difference.
# Usage: same_files <what> <expected-file> <actual-file>
same_files() {
  if ! diff -u --label expected --label installed "$2" "$3"; then
    echo "FAIL: $1 does not hold exactly the expected files" >&2
    return 1
  fi
}

# Fails when an installed program's manual page makes groff warn.
# Usage: check_man_pages <man1-dir>
check_man_pages() {
  if ! command -v groff >/dev/null; then
    echo "skipped: manual page rendering (groff is not installed)"
    return 0
  fi
  local page warnings status=0
  for page in "$1"/*.1; do
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
      echo "FAIL: $(basename "$page") renders with warnings:" >&2
      echo "$warnings" >&2
      status=1
    fi
  done
  return "$status"
}

# Fails unless the program, started with -h, exits with status 1 and prints
# its banner (naming the program, then its version) and the usage line with
# the path it was started by, with nothing on standard error.
# Usage: check_runs <program> <version>
check_runs() {
  local program=$1 version=$2 out err status=0 ok=1
  out=$(mktemp) err=$(mktemp)
  "$program" -h >"$out" 2>"$err" || status=$?
  if [ "$status" -ne 1 ]; then
    echo "FAIL: $program -h exited with status $status, not 1" >&2; ok=0
  fi
  case "$(head -n 1 "$out")" in
    *ondrel*) ;;
    *) echo "FAIL: $program -h does not name the program on its first line" >&2; ok=0 ;;
  esac
  case "$(sed -n 2p "$out")" in
    "version: $version (compiled by "*) ;;
    *) echo "FAIL: $program -h does not show version $version on its second line" >&2; ok=0 ;;
  esac
  if ! grep -qxF "Usage: $program -S <input> -P <preset> -O <codes> [-i<iter>] [-q] [-v] <output>" "$out"; then
    echo "FAIL: $program -h prints no usage line naming $program" >&2; ok=0
  fi
  if [ -s "$err" ]; then
    echo "FAIL: $program -h wrote on standard error:" >&2; cat "$err" >&2; ok=0
  fi
  if [ "$ok" -eq 0 ]; then
    echo "standard output was:" >&2; cat "$out" >&2
  fi
  rm -f "$out" "$err"
  [ "$ok" -eq 1 ]
}
