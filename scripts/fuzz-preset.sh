#!/usr/bin/env bash
# Fuzzes the preset reader for SECONDS (default 60) with libFuzzer, starting
# from the committed seeds. Generated inputs go to fuzz/corpus-work/preset,
# crashers to fuzz/artifacts/preset (both kept out of git).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build-fuzz
work=fuzz/corpus-work/preset
artifacts=fuzz/artifacts/preset

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DONDREL_SANITIZE=address,undefined \
  -DONDREL_BUILD_FUZZ=ON -DONDREL_BUILD_TESTS=OFF -DONDREL_WERROR=ON
cmake --build "$build" --target fuzz_preset_reader -j4

mkdir -p "$work" "$artifacts"
cp -n fuzz/preset/seeds/* "$work"/
"$build"/fuzz/preset/fuzz_preset_reader "$work" \
  -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts"/ -print_final_stats=1
