#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a built korvane-x package without the network: lintian on the package, and the
# desktop files and the AppStream metainfo it installs with their own validators.
#   scripts/check-package.sh PATH/korvane-x_<version>_<arch>.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
status=0

# Dolphin's service menus are KDE "Service" files and caja-actions' are "Action" files: the
# validator knows neither type and reports the keys that belong to it. Those lines, and only
# those, are expected; anything else it says about them counts.
format_keys='key "(MimeType|Actions)" is present in group "Desktop Entry", but the type is "Service"|value "Action" for key "Type"|contains key "(Tooltip|Profiles)" in group "Desktop Entry", but keys extending'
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

# Errors fail; warnings are shown. As root, lintian says it would rather not run as root.
lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2) || status=1
exit "$status"
