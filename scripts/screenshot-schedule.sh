#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/screenshot-schedule.png: the schedule panel of Korvane X over its main window on a
# virtual X server (Xvfb), opened from the Window menu as a person opens it, in a throw-away home
# of its own with a weekly schedule. KORVANE_X may name an already built korvane-x; otherwise
# build/main's is built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh xvfb xauth x11-apps imagemagick xdotool

. scripts/screenshot-session.sh
# Weekly on Sundays, the hour position of 1:00 (a weekly run starts an hour later), the chosen
# volumes only: the startup volume, "Root", and a USB stick that is not plugged in.
cat >"$work/config/Korvane/Korvane X.ini" <<'INI'
[General]
My%20Window=90 50 820 600

[freespaceScheduleDict]
D_AMPM=0
D_Day=0
D_Disk=0
D_Hour=0
D_Interval=1
D_LastTime=2026-12-06 02:00:41 +0100
D_NextTime=0
D_SpecificDisks\1\name=Root
D_SpecificDisks\2\name=USB Stick
D_SpecificDisks\size=2
INI

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
       XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: TZ=Europe/Berlin
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

xvfb-run -a -s "-screen 0 1000x700x24" sh -c '
  "$0" 2>/dev/null &
  app=$!
  sleep 3
  # Window > Schedule..., by the keyboard.
  xdotool search --sync --name "^Korvane X$" windowactivate --sync 2>/dev/null || true
  xdotool key alt+w Down Return
  panel=$(xdotool search --sync --name "^Schedule$" | head -n 1)
  xdotool windowmove "$panel" 380 230
  sleep 1
  # The pull-down open, so its checked items show.
  xdotool key Tab Tab Tab Tab Tab space
  sleep 1
  /usr/bin/import -window root docs/screenshot-schedule.png
  kill -TERM "$app"
  wait "$app"
' "$app"
echo "docs/screenshot-schedule.png"
