#!/usr/bin/env bash
# Builds the Debian package of ondrel (with the companion programs that the
# source tree holds) in build-package/ and prints the path of the .deb.
# Installs, with apt-get, the packages that the build and dpkg-shlibdeps need
# and that are missing. Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-missing.sh g++ cmake ninja-build pkg-config libsndfile1-dev libeigen3-dev nlohmann-json3-dev dpkg-dev file

dir=build-package
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_TESTS=OFF
cmake --build "$dir"
(cd "$dir" && cpack -G DEB)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
deb="$PWD/$dir/ondrel_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
  echo "package.sh: cpack did not leave $deb" >&2
  exit 1
fi
echo "$deb"
