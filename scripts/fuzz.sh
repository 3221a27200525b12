#!/usr/bin/env bash
# Fuzzes one reader with libFuzzer for SECONDS (default 60), starting from
# its committed seeds: TARGET is preset (the preset reader), sdif (the
# strict SDIF reader), json (the ondrel-model JSON reader) or max (the max
# model reader). Generated inputs go to fuzz/corpus-work/TARGET,
# crashers to fuzz/artifacts/TARGET (both kept out of git).
#   usage: scripts/fuzz.sh TARGET [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:?usage: scripts/fuzz.sh preset|sdif|json|max [SECONDS]}"
seconds="${2:-60}"
case "$target" in
  preset) max_len=8192 ;;
  sdif) max_len=16384 ;;  # an SDIF model frame with a few dozen resonances
  json) max_len=16384 ;;  # a model of a few dozen resonances
  max) max_len=4096 ;;    # a hundred max lines
  *) echo "fuzz.sh: unknown target '$target' (preset, sdif, json or max)" >&2; exit 2 ;;
esac
build=build-fuzz
work="fuzz/corpus-work/$target"
artifacts="fuzz/artifacts/$target"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DONDREL_SANITIZE=address,undefined \
  -DONDREL_BUILD_FUZZ=ON -DONDREL_BUILD_TESTS=OFF -DONDREL_WERROR=ON
cmake --build "$build" --target "fuzz_${target}_reader" -j4

mkdir -p "$work" "$artifacts"
cp -n "fuzz/$target/seeds/"* "$work"/
"$build/fuzz/$target/fuzz_${target}_reader" "$work" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts"/ -print_final_stats=1
