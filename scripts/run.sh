#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Korvane X and starts it: the desktop application when there is one and a display,
# else the benchmark of the overwriting engine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh secure-delete
cmake -S . -B build/main >/dev/null
cmake --build build/main -j"$(nproc)"
if [ -x build/main/src/desktop/korvane-x ]; then
  exec build/main/src/desktop/korvane-x "$@"
fi
exec build/main/bench/korvane_bench "$@"
