#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Korvane X, korvane-x_<version>_<arch>.deb, and prints its path.
#   scripts/package.sh            a release build of its own in build/package (no tests)
#   scripts/package.sh BUILD_DIR  packs an existing, configured build folder (test.sh: build/main)
# CPack's DEB generator packs what "cmake --install" puts in the tree; dpkg-shlibdeps reads the
# dependencies from the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${1:-build/package}
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Debian's hardening flags (stack protector, fortified calls, read-only relocations bound
  # at start), as a package built by debhelper would have them. CMake reads no CPPFLAGS.
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TESTS=OFF \
    -DKORVANE_BUILD_BENCH=OFF >/dev/null
fi
# Progress to standard error: standard output is the path of the package alone.
cmake --build "$build" -j"$(nproc)" >&2
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >&2)
ls "$(realpath "$build")"/package/korvane-x_*.deb
