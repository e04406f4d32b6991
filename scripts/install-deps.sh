#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, testing and running Korvane X need, when any
# is missing. Run as root; does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  clang-14 libclang-rt-14-dev clang-tidy-14 clang-format-14
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libqt6dbus6
  libburn-dev libburn4
  xfslibs-dev
  coreutils util-linux mount e2fsprogs btrfs-progs
  xfsprogs dosfstools exfatprogs dmsetup fuse3 fusefat exfat-fuse
  dbus-daemon
  dpkg-dev debhelper file lintian desktop-file-utils appstream
  python3-gi python3-nautilus
  tzdata libfaketime systemd libblkid-dev
)
if [ "$#" -gt 0 ]; then packages+=("$@"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then exit 0; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]} (run this as root to install them)" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
