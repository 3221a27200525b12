#!/usr/bin/env bash
# Instructions of a whole run against the least work an analysis needs
# (floor.cpp), counted with callgrind so that a busy machine does not
# matter, and the peak resident memory of each run.
#   usage: bench/run/callgrind_ratio.sh [ONDREL_BINARY] [SOUND]
# The sound and the floor program come from the shared folder beside the
# project (../shared), or from ONDREL_CORPUS_DIR (the corpus, inside it).
# Targets: 1 iteration at most 1.0x of `floor SOUND 1`, 8 at most 0.5x of
# `floor SOUND 8`.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
corpus="${ONDREL_CORPUS_DIR:-$root/../shared/corpus}"
ondrel="${1:-$root/build/driver/ondrel}"
sound="${2:-$corpus/real/gm014_tubular_bells_n060.wav}"
floor_src="$corpus/../bench/floor.cpp"
for f in "$ondrel" "$sound" "$floor_src"; do
  [ -f "$f" ] || { echo "callgrind_ratio.sh: '$f' not found" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

g++ -O2 -o "$work/floor" "$floor_src" -lsndfile

# Instruction count of one command under callgrind.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >/dev/null 2>"$work/cg.err"
  sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/cg.err"
}
# Peak resident set in kB of one command.
peak_kB() {
  /usr/bin/time -f '%M' -o "$work/time.out" "$@" >/dev/null 2>&1
  cat "$work/time.out"
}

printf '%-6s %16s %16s %8s %8s %12s %12s\n' iters ondrel_instr floor_instr ratio target ondrel_kB floor_kB
for iters in 1 8; do
  target=1.0
  [ "$iters" = 8 ] && target=0.5
  run=("$ondrel" -S "$sound" -P "$here/default8.preset" -O m -q -i "$iters" "$work/bell")
  a=$(instructions "${run[@]}")
  b=$(instructions "$work/floor" "$sound" "$iters")
  ka=$(peak_kB "${run[@]}")
  kb=$(peak_kB "$work/floor" "$sound" "$iters")
  ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')
  printf '%-6s %16s %16s %8s %8s %12s %12s\n' "$iters" "$a" "$b" "$ratio" "$target" "$ka" "$kb"
done
