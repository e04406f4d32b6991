#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages of Korvane X twice from the same files and checks that the two
# builds are byte for byte the same. The second build differs where a careless build would let
# it show: another folder (a path of another length), another umask, time zone and locale, a
# later time, and no compiler cache.
#   scripts/check-reproducible.sh         two builds of their own (build/repro/a, build/repro/b)
#   scripts/check-reproducible.sh DEB     one more build, compared with DEB and the packages
#                                         beside it (scripts/test.sh: the build it tested)
set -euo pipefail
cd "$(dirname "$0")/.."

build() {  # build OUT: the packages in OUT, without the tests (they do not change the package)
  CCACHE_DISABLE=1 scripts/package.sh --out "$1" >/dev/null
}

if [ "$#" -gt 0 ]; then
  first=$(dirname "$(realpath "$1")")
else
  first=build/repro/a
  build "$first"
fi
second=build/repro/second-build-in-a-longer-folder
(umask 002; export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8; build "$second")

status=0
for deb in "$first"/*.deb; do
  other="$second/$(basename "$deb")"
  if [ ! -f "$other" ]; then
    echo "not built the second time: $(basename "$deb")"
    status=1
  elif cmp -s "$deb" "$other"; then
    echo "identical: $(basename "$deb") $(sha256sum <"$deb" | cut -c1-16)"
  else
    echo "DIFFERENT: $(basename "$deb")"
    if command -v diffoscope >/dev/null; then diffoscope "$deb" "$other" | head -n 80 || true; fi
    status=1
  fi
done
exit "$status"
