#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building and testing need
# and that are not installed yet (plus any named on the command line). Run as
# root on Debian 12. groff-base is there for the install check, which
# otherwise skips rendering the manual pages.
set -euo pipefail

bash "$(dirname "$0")/install-missing.sh" g++ cmake ninja-build pkg-config libsndfile1-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libeigen3-dev nlohmann-json3-dev clang python3 groff-base "$@"
