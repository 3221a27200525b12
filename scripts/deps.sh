#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building and testing need
# and that are not installed yet (plus any named on the command line). Run as
# root on Debian 12. groff-base is there for the install check, which
# otherwise skips rendering the manual pages. The synthesis engines are
# there for the tests that play exported models: faust with what
# faust2sndfile links against (libsndfile's static link list names
# libmp3lame, which Debian's libsndfile1-dev does not pull in), csound,
# SuperCollider's server and language, and Pd.
set -euo pipefail

bash "$(dirname "$0")/install-missing.sh" g++ cmake ninja-build pkg-config libsndfile1-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libeigen3-dev nlohmann-json3-dev clang python3 groff-base \
  faust libmp3lame-dev csound supercollider-server supercollider-language puredata-core "$@"
