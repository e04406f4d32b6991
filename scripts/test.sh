#!/usr/bin/env bash
# Builds Korvane X and runs every test: the full build (core, desktop, command line) with its
# tests, the Debian package packed from that build and checked, then the core tests again under
# AddressSanitizer with UBSan and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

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

echo "== Debian package: packed from build/main, then lintian and the validators"
deb=$(scripts/package.sh build/main)
scripts/check-package.sh "$deb"

echo "== core tests under AddressSanitizer + UBSan"
cmake -S . -B build/asan -DKORVANE_WERROR=ON -DKORVANE_SANITIZE=address "${core_only[@]}" >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -L core -j"$jobs"

echo "== core tests under ThreadSanitizer"
cmake -S . -B build/tsan -DKORVANE_WERROR=ON -DKORVANE_SANITIZE=thread "${core_only[@]}" >/dev/null
cmake --build build/tsan -j"$jobs"
# GCC 12's ThreadSanitizer cannot map its shadow memory under the newer kernels' wider address
# randomisation; running without randomisation is the documented way round.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch "$(uname -m)" -R \
  ctest --test-dir build/tsan -L core -j"$jobs"
