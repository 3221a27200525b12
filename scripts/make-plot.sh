#!/usr/bin/env bash
# Regenerates docs/example-plot.svg: iteration 1 of the bundled bell preset
# on the bundled bell sound, up to 2.5 kHz, where the bell's strong partials
# and their resonances stand clear. Builds ondrel-plot first if needed.
# Usage: scripts/make-plot.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target ondrel-plot -j4

mkdir -p docs
"$build/plot/ondrel-plot" -S examples/tubular_bells_c4.wav -P examples/bell.preset \
  --iteration 1 --fmax 2500 docs/example-plot.svg
