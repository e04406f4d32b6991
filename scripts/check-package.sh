#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a built korvane-x package without the network: lintian on the source and binary
# packages, and the desktop files and the AppStream metainfo it installs with their own
# validators.
#   scripts/check-package.sh PATH/korvane-x_<version>_<arch>.deb
# The .changes file beside it (scripts/package.sh makes one) names the source package and the
# debug symbols too; lintian reads them all from there.
set -euo pipefail
deb=$(realpath "$1")
changes=${deb%.deb}.changes
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
status=0

# Dolphin's service menus are KDE "Service" files and caja-actions' are "Action" files: the
# validator knows neither type and reports the keys that belong to it. SingleMainWindow came with
# version 1.5 of the desktop entry format, after Debian 12's validator. Those lines, and only
# those, are expected; anything else it says about them counts.
format_keys='key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service"|value "Action" for key "Type"|contains key "(Tooltip|Profiles|SingleMainWindow)" in group "Desktop Entry", but keys extending'
while IFS= read -r -d '' desktop; do
  report=$(desktop-file-validate "$desktop" 2>&1 | grep -Ev "$format_keys" || true)
  if [ -n "$report" ]; then
    echo "$report"
    status=1
  fi
done < <(find "$root" -name '*.desktop' -print0)

for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
  appstreamcli validate --no-net "$metainfo" || status=1
done

# Errors and warnings fail. As root, lintian says it would rather not run as root.
target=$deb
if [ -f "$changes" ]; then target=$changes; fi
lintian --fail-on error,warning "$target" 2> >(grep -v 'running with root privileges' >&2) || status=1
exit "$status"
