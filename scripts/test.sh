#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Korvane X and runs every test: the sources' licence lines and layout first, then the full
# build (core, desktop, command line) with its tests, the Debian packages built from debian/ and
# checked, clang-tidy on the core, then the core tests again under AddressSanitizer with
# UBSan, and everything built with Clang under ThreadSanitizer, its core and command-line tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-sources.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# Qt's tests run headless and must not start a session bus of their own.
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

core_only=(-DKORVANE_BUILD_DESKTOP=OFF -DKORVANE_BUILD_CLI=OFF -DKORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)

echo "== build and test: everything"
cmake -S . -B build/main -DKORVANE_WERROR=ON >/dev/null
cmake --build build/main -j"$jobs"
ctest --test-dir build/main -j"$jobs"

echo "== clang-tidy on the core (.clang-tidy), on build/main's compile commands"
scripts/tidy.sh build/main

echo "== Debian packages: built by dpkg-buildpackage (the tests ran above), then lintian and the validators"
deb=$(scripts/package.sh)
scripts/check-package.sh "$deb"

echo "== core tests under AddressSanitizer + UBSan"
cmake -S . -B build/asan -DKORVANE_WERROR=ON -DKORVANE_SANITIZE=address "${core_only[@]}" >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -L core -j"$jobs"

echo "== built with Clang, everything; under ThreadSanitizer, the core and the command line with its threads"
# Clang as the second compiler: this build keeps every file clean under it too. The windows'
# tests are not run here yet: Qt is not built with the sanitizer, and the windows still hand
# work to the main thread through Qt's queued calls, which it cannot see.
cmake -S . -B build/tsan-clang -DCMAKE_CXX_COMPILER=clang++-14 -DKORVANE_WERROR=ON -DKORVANE_SANITIZE=thread \
  -DKORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/tsan-clang -j"$jobs"
# The sanitizer's runtime cannot map its shadow memory under the newer kernels' wider address
# randomisation; running without randomisation is the documented way round. The suppressions
# name the libraries built without the sanitizer, each with its reason.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp" \
  setarch "$(uname -m)" -R ctest --test-dir build/tsan-clang -L 'core|cli' -j"$jobs"
