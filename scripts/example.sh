#!/usr/bin/env bash
# Builds ondrel and analyses the bundled example sound with the bundled
# preset, writing all four model formats under out/. Installs missing build
# packages first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target ondrel
mkdir -p out
./build/driver/ondrel -S examples/tubular_bells_c4.wav -P examples/bell.preset -O IOLM out/bell
echo "model files written to out/: $(cd out && ls bell.* 2>/dev/null | tr '\n' ' ')"
