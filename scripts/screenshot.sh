#!/usr/bin/env bash
# Takes docs/screenshot.png: Korvane X on a virtual X server (Xvfb), with a few items in its
# list, in a throw-away home of its own (no settings, log or files of the real user are read or
# touched). KORVANE_X may name an already built korvane-x; otherwise build/main's is built.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only this script needs an X server and a way to capture it.
scripts/install-deps.sh xvfb xauth x11-apps imagemagick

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
# The window's frame as the application remembers it: 820 by 600, centred on the 1000 by 700
# screen, so it lies at (90, 50).
printf '[General]\nMy%%20Window=90 50 820 600\n' >"$work/config/Korvane/Korvane X.ini"

demo="$work/home"
mkdir -p "$demo/Documents/Client Contracts" "$demo/Pictures/Holiday 2019"
for f in "Documents/Tax Return 2023.pdf" "Documents/Passwords.kdbx" "Documents/Client Contracts/Acme NDA.docx" \
         "Pictures/Holiday 2019/IMG_0412.jpg" "old-laptop-backup.tar.gz"; do
  head -c 4096 /dev/urandom >"$demo/$f"
done

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
       XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled:
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

xvfb-run -a -s "-screen 0 1000x700x24" sh -c '
  "$0" "$@" 2>/dev/null &
  app=$!
  sleep 3
  /usr/bin/import -window root -crop 820x600+90+50 +repage docs/screenshot.png
  kill -TERM "$app"
  wait "$app"
' "$app" "$demo/Documents/Tax Return 2023.pdf" "$demo/Documents/Passwords.kdbx" \
  "$demo/Documents/Client Contracts" "$demo/Pictures/Holiday 2019" "$demo/old-laptop-backup.tar.gz"
echo "docs/screenshot.png"
