#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building and testing need
# and that are not installed yet. Run as root on Debian 12.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libsndfile1-dev libgtest-dev libgmock-dev
          libbenchmark-dev libfftw3-dev clang python3 "$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
