#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/screenshot.png (Korvane X with a few items in its list),
# docs/screenshot-progress.png (a run of a large file under way), docs/screenshot-files.png (a
# run of 4,000 one-line files under way) and docs/screenshot-summary.png (the line a run leaves
# when it has ended) on a virtual X server (Xvfb)
# with a window manager (openbox), in a throw-away home of its own: no settings, log or files of
# the real user are read or touched. KORVANE_X may name an already built korvane-x; otherwise
# build/main's is built.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only this script needs an X server, a window manager and a way to drive and capture them.
scripts/install-deps.sh xvfb xauth x11-apps imagemagick openbox xdotool

# On the disk, not in memory: the progress picture overwrites a file of 1 GiB.
. scripts/screenshot-session.sh /var/tmp

demo="$work/home"
mkdir -p "$demo/Documents/Client Contracts" "$demo/Pictures/Holiday 2019" "$demo/Archive/2019"
for f in "Documents/Tax Return 2023.pdf" "Documents/Passwords.kdbx" "Documents/Client Contracts/Acme NDA.docx" \
         "Pictures/Holiday 2019/IMG_0412.jpg" "old-laptop-backup.tar.gz" "Documents/notes.txt" \
         "Archive/2019/notes.txt"; do
  head -c 4096 /dev/urandom >"$demo/$f"
done
head -c $((1 << 30)) /dev/zero >"$demo/old-disk-image.img"
mkdir -p "$demo/Mail Archive" "$demo/Old Notes"
for i in $(seq 1 4000); do echo "message $i" >"$demo/Mail Archive/msg-$i.eml"; done
for i in $(seq 1 12); do echo "note $i" >"$demo/Old Notes/note-$i.txt"; done

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
       XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: DOCS="$PWD/docs"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# shoot SETTINGS PICTURE KEYS FILE...: one session: the window with FILE... in its list, KEYS
# pressed in it (none: "-"), the whole screen taken a moment later.
shoot() {
  local settings=$1 picture=$2 keys=$3
  shift 3
  printf '[General]\nMy%%20Window=90 40 820 640\n%b' "$settings" >"$work/config/Korvane/Korvane X.ini"
  xvfb-run -a -s "-screen 0 1000x740x24" sh -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    "$0" "$@" 2>/dev/null &
    app=$!
    xdotool search --sync --name "^Korvane X\$" >/dev/null
    sleep 2
    if [ "$KEYS" != - ]; then xdotool key --clearmodifiers "$KEYS"; sleep 4; fi
    /usr/bin/import -window root "$DOCS/$PICTURE"
    kill -TERM "$app"
    wait "$app" || true
  ' "$app" "$@"
}

export KEYS=- PICTURE=screenshot.png
shoot "" screenshot.png - "$demo/Documents/Tax Return 2023.pdf" "$demo/Documents/Passwords.kdbx" \
  "$demo/Documents/Client Contracts" "$demo/Pictures/Holiday 2019" "$demo/old-laptop-backup.tar.gz" \
  "$demo/Documents/notes.txt" "$demo/Archive/2019/notes.txt"
# Ten passes of random data over the large file, nothing asked: the run is under way when taken.
export KEYS=ctrl+Return PICTURE=screenshot-progress.png
shoot 'ConfirmFiles=false\nConfirmSSD=false\nNumberOfWrites=11\nOverwritePattern=2\n' screenshot-progress.png \
  ctrl+Return "$demo/old-disk-image.img"
# Many small files, two passes, nothing asked: counted by files, the bar by the work left.
export PICTURE=screenshot-files.png
shoot 'ConfirmFolders=false\nConfirmSSD=false\nNumberOfWrites=2\n' screenshot-files.png ctrl+Return \
  "$demo/Mail Archive"
# A small run that has ended by the time the picture is taken: the summary line.
export PICTURE=screenshot-summary.png
shoot 'ConfirmFolders=false\nConfirmFiles=false\nConfirmSSD=false\n' screenshot-summary.png ctrl+Return \
  "$demo/Old Notes" "$demo/Documents/notes.txt"
echo "docs/screenshot.png docs/screenshot-progress.png docs/screenshot-files.png docs/screenshot-summary.png"
