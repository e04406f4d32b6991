#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/screenshot-disc.png: the drive chooser of File > Shred Disc... of Korvane X on a
# virtual X server (Xvfb) with a small window manager, in a throw-away home of its own. The
# chooser lists the drives libburn finds on this machine (none on a machine without a burner).
# KORVANE_X may name an already built korvane-x; otherwise build/main's is built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh xvfb xauth x11-apps imagemagick xdotool twm

. scripts/screenshot-session.sh
printf '[General]\nMy%%20Window=90 50 820 600\n' >"$work/config/Korvane/Korvane X.ini"
# twm places windows where the program asks, instead of waiting for a click.
printf 'UsePPosition "on"\nRandomPlacement\nNoGrabServer\n' >"$work/twmrc"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
       XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled:
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

xvfb-run -a -s "-screen 0 1000x700x24" sh -c '
  twm -f "$1" >/dev/null 2>&1 &
  "$0" 2>/dev/null &
  app=$!
  timeout 20 xdotool search --sync --name "Korvane X" >/dev/null
  sleep 2
  # File menu: from Add Items down past Shred File, Folder and Link (Shred List and Clear List
  # are off with an empty list) to Shred Disc; no picture of any other panel.
  xdotool key alt+f Down Down Down Down Return
  timeout 20 xdotool search --sync --name "Shred Disc" >/dev/null || exit 1
  sleep 1
  /usr/bin/import -window root -crop 820x600+90+50 +repage docs/screenshot-disc.png
  kill -TERM "$app"
  wait "$app" || true
' "$app" "$work/twmrc"
echo "docs/screenshot-disc.png"
