#!/usr/bin/env bash
# Installs what is missing, builds the program alone (no tests, benchmarks or
# examples) for /usr, and makes the Debian package tvrn2_<version>_<arch>.deb
# in build-package/, checked by lintian. Install it with
#   apt install ./build-package/tvrn2_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTVRN2_BUILD_TESTS=OFF -DTVRN2_BUILD_BENCH=OFF -DTVRN2_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-package -j2
(cd build-package && cpack --config CPackConfig.cmake >/dev/null)
deb=$(ls build-package/tvrn2_*_*.deb)
lintian --allow-root --fail-on error,warning "$deb"
echo "$deb"
