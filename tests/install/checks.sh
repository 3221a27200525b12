# Checks shared by check_install.sh and check_package.sh; sourced by both.

# The files that an installation holds, relative to its prefix, one a line,
# sorted: the same in `cmake --install` and in the package. The companion
# programs install themselves and their manual pages when their folders are
# in the source tree.
# Usage: expected_files <source-dir>
expected_files() {
  local src=$1
  {
    printf '%s\n' bin/ondrel share/man/man1/ondrel.1.gz \
      share/doc/ondrel/examples/README.md \
      share/doc/ondrel/examples/bell.preset \
      share/doc/ondrel/examples/tubular_bells_c4.wav \
      share/doc/ondrel/copyright share/doc/ondrel/changelog.Debian.gz
    local companion
    for companion in render plot refine export; do
      if [ -f "$src/$companion/CMakeLists.txt" ]; then
        printf '%s\n' "bin/ondrel-$companion" "share/man/man1/ondrel-$companion.1.gz"
      fi
    done
    # ondrel-preset lives in presets/, beside the reader's own preset/.
    if [ -f "$src/presets/CMakeLists.txt" ]; then
      printf '%s\n' bin/ondrel-preset share/man/man1/ondrel-preset.1.gz
    fi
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

# Fails unless the file is gzip as `gzip -9n` writes it: deflate, no flag
# (so no stored name), a zero time, the maximum-compression mark, and an
# archive that decompresses whole. Without -n the header holds the time of
# the build and the package is not reproducible; without -9, lintian objects.
# Usage: check_gzip_9n <file>
check_gzip_9n() {
  local header
  header=$(head -c 10 "$1" | od -An -tx1 | tr -d ' \n')
  case "$header" in
    1f8b0800000000000203) ;;
    1f8b*) echo "FAIL: $1 is gzip, but not as gzip -9n writes it (header $header)" >&2; return 1 ;;
    *) echo "FAIL: $1 is not gzip-compressed" >&2; return 1 ;;
  esac
  if ! gzip -t "$1" 2>/dev/null; then
    echo "FAIL: $1 does not decompress" >&2
    return 1
  fi
}

# The source of an installed manual page: ondrel's own stands in man/, each
# companion program's beside its sources.
# Usage: man_page_source <source-dir> <page-name>
man_page_source() {
  case "$2" in
    ondrel.1) echo "$1/man/ondrel.1" ;;
    ondrel-preset.1) echo "$1/presets/$2" ;;
    ondrel-*.1) local program=${2#ondrel-}; echo "$1/${program%.1}/$2" ;;
    *) echo "$1/man/$2" ;;
  esac
}

# Fails unless every installed manual page is its source page compressed
# with gzip -9n, and fails when a page makes groff warn.
# Usage: check_man_pages <man1-dir> <source-dir>
check_man_pages() {
  local dir=$1 src=$2 page name status=0 warnings
  for page in "$dir"/*; do
    name=$(basename "$page")
    case "$name" in
      *.1.gz) ;;
      *) echo "FAIL: manual page $name is not installed as <name>.1.gz" >&2; status=1; continue ;;
    esac
    check_gzip_9n "$page" || { status=1; continue; }
    if ! gzip -dc "$page" | cmp -s - "$(man_page_source "$src" "${name%.gz}")"; then
      echo "FAIL: $name does not decompress to its source page" >&2
      status=1
    fi
  done
  if ! command -v groff >/dev/null; then
    echo "skipped: manual page rendering (groff is not installed)"
    return "$status"
  fi
  for page in "$dir"/*.1.gz; do
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1)
    if [ -n "$warnings" ]; then
      echo "FAIL: $(basename "$page") renders with warnings:" >&2
      echo "$warnings" >&2
      status=1
    fi
  done
  return "$status"
}

# Fails unless the copyright file is in Debian's machine-readable format and
# tells the licence of everything: a header naming the format, a Files: *
# paragraph under the MIT licence, a paragraph of its own for the bundled
# sound (whose samples are Frank Wen's), a Copyright and a License in every
# Files paragraph, every pattern naming files that the source tree holds,
# the text of every licence named, and for MIT exactly the text of LICENSE.
# Usage: check_copyright <copyright-file> <source-dir>
check_copyright() {
  local file=$1 src=$2 status=0 summary kind a b c d texts pattern
  if [ "$(head -n 1 "$file")" != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]; then
    echo "FAIL: $file does not start with the Format line of the machine-readable format" >&2
    return 1
  fi
  # After the header, per Files paragraph: "F <licence> <has-copyright>
  # <lines-of-licence-text> <first pattern>", then "P <pattern>" for each
  # further one; per standalone License paragraph: "L <licence> <lines>".
  # Fields separated by "|", which no pattern or licence name holds.
  summary=$(awk -v OFS='|' '
    function flush() {
      if (np > 0) {
        print "F", lic, copyright + 0, n + 0, pat[1]
        for (i = 2; i <= np; i++) print "P", pat[i]
      } else if (lic != "") print "L", lic, n + 0
      np = 0; lic = ""; copyright = 0; n = 0; field = ""
    }
    function patterns(text,   k, m, w) {
      m = split(text, w, /[ \t]+/)
      for (k = 1; k <= m; k++) if (w[k] != "") pat[++np] = w[k]
    }
    NR == 1 { while ($0 != "" && (getline) > 0) {}; next }
    /^$/ { flush(); next }
    /^[^ \t]/ {
      field = $1
      if (field == "Files:") { sub(/^Files:/, ""); patterns($0) }
      if (field == "Copyright:") copyright = 1
      if (field == "License:") { sub(/^License:[ \t]*/, ""); lic = $0 }
      next
    }
    field == "Files:" { patterns($0); next }
    field == "License:" { n++ }
    END { flush() }' "$file")
  if ! printf '%s\n' "$summary" | grep -qxF 'F|MIT|1|0|*'; then
    echo "FAIL: $file has no 'Files: *' paragraph under the MIT licence, with a Copyright" >&2
    status=1
  fi
  if ! printf '%s\n' "$summary" | grep -qxF 'F|MIT|1|0|examples/tubular_bells_c4.wav'; then
    echo "FAIL: $file has no paragraph of its own for examples/tubular_bells_c4.wav, with its Copyright" >&2
    status=1
  fi
  # A later paragraph overrides an earlier one for the files it names, so
  # Files: * must come first or it would take the bundled sound back.
  if [ "$(printf '%s\n' "$summary" | grep -m 1 '^F|')" != 'F|MIT|1|0|*' ]; then
    echo "FAIL: $file does not start with its Files: * paragraph" >&2
    status=1
  fi
  texts=$(printf '%s\n' "$summary" | awk -F '|' '$1 == "L" && $3 > 0 { print $2 }')
  while IFS='|' read -r kind a b c d; do
    case "$kind" in
      F)
        if [ "$b" != 1 ]; then
          echo "FAIL: $file: the Files paragraph of '$d' has no Copyright" >&2; status=1
        fi
        if [ -z "$a" ]; then
          echo "FAIL: $file: the Files paragraph of '$d' has no License" >&2; status=1
        elif [ "$c" -eq 0 ] && ! printf '%s\n' "$texts" | grep -qxF -- "$a"; then
          echo "FAIL: $file names the licence '$a' but holds no text of it" >&2; status=1
        fi
        pattern=$d ;;
      P) pattern=$a ;;
      *) continue ;;
    esac
    # In these patterns, as in find -path, a * matches across slashes.
    if [ "$pattern" != "*" ] && [ -z "$(cd "$src" && find . -path "./$pattern" -print -quit)" ]; then
      echo "FAIL: $file names '$pattern', which matches no file of the source tree" >&2; status=1
    fi
  done <<<"$summary"
  # The MIT text, unfolded: one space of indent off, a lone "." for a blank line.
  if ! awk '/^License: MIT$/ { text = 1; next }
            text && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
            { text = 0 }' "$file" |
       cmp -s - <(sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE"); then
    echo "FAIL: the MIT licence text in $file is not that of LICENSE" >&2
    status=1
  fi
  return "$status"
}

# Fails unless the changelog is compressed with gzip -9n and is one Debian
# changelog entry for the version: "ondrel (<version>) unstable;
# urgency=medium", at least one change, and a trailer signed by the
# maintainer with a well-formed date whose weekday is right.
# Usage: check_changelog <changelog.Debian.gz> <version> <maintainer>
check_changelog() {
  local file=$1 version=$2 maintainer=$3 text trailer date status=0
  check_gzip_9n "$file" || return 1
  text=$(gzip -dc "$file")
  if [ "$(printf '%s\n' "$text" | head -n 1)" != "ondrel ($version) unstable; urgency=medium" ]; then
    echo "FAIL: the changelog's first line is not 'ondrel ($version) unstable; urgency=medium':" >&2
    printf '%s\n' "$text" | head -n 1 >&2
    status=1
  fi
  if ! printf '%s\n' "$text" | grep -q '^  \* .'; then
    echo "FAIL: the changelog entry lists no change" >&2
    status=1
  fi
  trailer=$(printf '%s\n' "$text" | grep '^ -- ' || true)
  date=${trailer#" -- $maintainer  "}
  if [ "$(printf '%s\n' "$trailer" | wc -l)" -ne 1 ] || [ "$date" = "$trailer" ]; then
    echo "FAIL: the changelog is not signed ' -- $maintainer  <date>' once:" >&2
    printf '%s\n' "$trailer" >&2
    status=1
  elif [ "$(LC_ALL=C date -u -R -d "$date" 2>/dev/null)" != "$date" ]; then
    echo "FAIL: the changelog's date '$date' is not a date in the form of date -R (in UTC)" >&2
    status=1
  fi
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

# Fails unless the program analyses the example beside it: one iteration,
# max format, nothing on standard output with -q, one file written, and every
# resonance between 0 Hz and the Nyquist frequency of the 44100 Hz sound,
# with a positive bandwidth.
# Usage: check_example_run <program> <examples-dir>
check_example_run() {
  local program=$1 examples=$2 dir run_status=0 ok=1
  dir=$(mktemp -d)
  mkdir "$dir/models"
  "$program" -q -S "$examples/tubular_bells_c4.wav" -P "$examples/bell.preset" \
    -O m -i 1 "$dir/models/bell" >"$dir/out" 2>"$dir/err" || run_status=$?
  if [ "$run_status" -ne 0 ] || [ -s "$dir/out" ] || [ -s "$dir/err" ]; then
    echo "FAIL: $program did not analyse the example quietly (status $run_status)" >&2
    cat "$dir/out" "$dir/err" >&2
    ok=0
  elif [ "$(cd "$dir/models" && ls)" != "bell.0.max" ] || [ ! -s "$dir/models/bell.0.max" ]; then
    echo "FAIL: the example run did not leave exactly a non-empty bell.0.max:" $(ls "$dir/models") >&2
    ok=0
  elif ! awk '!/^[0-9]+, [0-9.]+ [0-9.]+ [0-9.]+;$/ { bad = 1 }
              { f = $2; b = $4 + 0; if (!(f > 0 && f < 22050 && b > 0)) bad = 1 }
              END { exit bad }' "$dir/models/bell.0.max"; then
    echo "FAIL: the example model holds a resonance outside 0 to 22050 Hz or without bandwidth" >&2
    ok=0
  fi
  rm -rf "$dir"
  [ "$ok" -eq 1 ]
}
