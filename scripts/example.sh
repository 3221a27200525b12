#!/usr/bin/env bash
# Builds ondrel and its companions, analyses the bundled example sound with
# the bundled preset (all four model formats under out/), renders the final
# filter model as a sound and draws the last iteration as a plot, also
# under out/. Installs missing build packages first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target ondrel ondrel-render ondrel-plot ondrel-preset ondrel-export ondrel-refine
mkdir -p out
./build/driver/ondrel -S examples/tubular_bells_c4.wav -P examples/bell.preset -O IOLM out/bell
./build/render/ondrel-render out/bell.2.FIL.sdif out/bell-model.wav
./build/plot/ondrel-plot -S examples/tubular_bells_c4.wav -P examples/bell.preset --iteration 2 out/bell-2.svg
echo "written to out/: $(cd out && ls bell* 2>/dev/null | tr '\n' ' ')"
