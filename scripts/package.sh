#!/usr/bin/env bash
# Builds the Debian package tuvik-mirtan_<version>_amd64.deb in build-package/: a release build
# of the program alone (no tests, no benchmarks) with the distribution's hardening flags, then
# CPack. Prints the package's path on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS

rm -f build-package/tuvik-mirtan_*.deb
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTM_BUILD_TESTS=OFF \
  -DTM_BUILD_BENCH=OFF -DTM_WERROR=OFF
cmake --build build-package -j"${TM_JOBS:-4}" --target package
ls "$PWD"/build-package/tuvik-mirtan_*_amd64.deb
