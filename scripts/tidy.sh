#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-tidy over the core (the checks and why some are off: .clang-tidy), on the compile
# commands of a configured build. Fails on any finding. Usage: scripts/tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/main}
# GCC's warning flags that Clang does not know are not findings.
run-clang-tidy-14 -p "$build" -quiet -j"$(nproc)" -extra-arg=-Wno-unknown-warning-option \
  "$PWD/src/core/.*\.cpp$"
