#!/usr/bin/env bash
# Fuzzes the strict SDIF reader for SECONDS (default 60) with libFuzzer,
# starting from the committed seeds. Generated inputs go to
# fuzz/corpus-work/sdif, crashers to fuzz/artifacts/sdif (both kept out of
# git).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build=build-fuzz
work=fuzz/corpus-work/sdif
artifacts=fuzz/artifacts/sdif

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DONDREL_SANITIZE=address,undefined \
  -DONDREL_BUILD_FUZZ=ON -DONDREL_BUILD_TESTS=OFF -DONDREL_WERROR=ON
cmake --build "$build" --target fuzz_sdif_reader -j4

mkdir -p "$work" "$artifacts"
cp -n fuzz/sdif/seeds/* "$work"/
"$build"/fuzz/sdif/fuzz_sdif_reader "$work" \
  -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts"/ -print_final_stats=1
