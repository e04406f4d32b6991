# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the screenshot scripts: sets `app` to the korvane-x to picture (KORVANE_X, or
# build/main's, built here) and `work` to a throw-away home of its own (settings, state, runtime
# folders made, removed on exit), made under $1 when given. Nothing of the real user is touched.
app=${KORVANE_X:-}
if [ -z "$app" ]; then
  cmake -S . -B build/main >/dev/null
  cmake --build build/main -j"$(nproc)" --target korvane-x
  app=build/main/src/desktop/korvane-x
fi
app=$(realpath "$app")

if [ -n "${1:-}" ]; then work=$(mktemp -d "$1/korvane-screenshot-XXXXXX"); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config/Korvane,state,runtime}
chmod 700 "$work/runtime"
