#!/usr/bin/env bash
# Builds ondrel with every test and runs them all (CTest's summary closes the
# output). Installs missing build packages first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDREL_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)"
