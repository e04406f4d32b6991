#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source and binary packages of Korvane X from debian/ with dpkg-buildpackage,
# and prints the path of the binary package, korvane-x_<version>_<arch>.deb.
#   scripts/package.sh          the packages, without running the tests (DEB_BUILD_OPTIONS=nocheck)
#   scripts/package.sh --test   the tests run in the package's own build (dh_auto_test)
#   scripts/package.sh --out DIR   the build and the packages in DIR (default: build/package)
# The build starts from a copy of the files git tracks (and new ones it does not ignore), so
# nothing of a developer's build folders gets into the source package, and two runs over the
# same commit build from the same files. KORVANE_CONFIGURE_OPTIONS adds CMake options.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

out=build/package
check=nocheck
while [ "$#" -gt 0 ]; do
  case $1 in
    --test) check= ;;
    --out) out=$2; shift ;;
    *) echo "scripts/package.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

version=$(dpkg-parsechangelog -S Version)
tree="$out/korvane-x-$version"
rm -rf "$out"
mkdir -p "$tree"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Files deleted but not yet committed are left out, as they are gone.
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
else
  tar --exclude=./build -cf - . | tar -xf - -C "$tree"
fi

jobs=$(nproc)
# ccache with a base folder compiles with relative paths, which end up in the debug symbols: a
# package built so differs from one built without it. Without the base folder it is harmless.
unset CCACHE_BASEDIR
# Progress to standard error: standard output is the path of the package alone.
(cd "$tree" &&
  DEB_BUILD_OPTIONS="terse parallel=$jobs ${check} ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc --build=full >&2)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
ls "$(realpath "$out")/korvane-x_${version}_${arch}.deb"
