#!/usr/bin/env bash
# Takes docs/screenshot-disc.png: the drive chooser of File > Shred Disc... of Korvane X on a
# virtual X server (Xvfb) with a small window manager, in a throw-away home of its own. The
# chooser lists the drives libburn finds on this machine (none on a machine without a burner).
# KORVANE_X may name an already built korvane-x; otherwise build/main's is built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh xvfb xauth x11-apps imagemagick xdotool twm

app=${KORVANE_X:-}
if [ -z "$app" ]; then
  cmake -S . -B build/main >/dev/null
  cmake --build build/main -j"$(nproc)" --target korvane-x
  app=build/main/src/desktop/korvane-x
fi
app=$(realpath "$app")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config/Korvane,state,runtime}
chmod 700 "$work/runtime"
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
  # File menu: from Shred File down past Folder and Link (Shred List and Clear List are off
  # with an empty list) to Shred Disc.
  xdotool key alt+f Down Down Down Return
  timeout 20 xdotool search --sync --name "Shred Disc" >/dev/null
  sleep 1
  /usr/bin/import -window root -crop 820x600+90+50 +repage docs/screenshot-disc.png
  kill -TERM "$app"
  wait "$app" || true
' "$app" "$work/twmrc"
echo "docs/screenshot-disc.png"
