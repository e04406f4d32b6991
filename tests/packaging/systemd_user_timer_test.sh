#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packaged user units under a real systemd --user instance: "korvane schedule set --timer on"
# enables the timer, and the service it starts runs a due schedule once, filling the chosen
# volume (read back raw), and does nothing when started again for the same moment.
# Run as root, in a mount namespace of its own: a user manager starts only where systemd runs the
# machine (/run/systemd/system), which a tmpfs over /run/systemd says here, to this test alone.
# Usage: systemd_user_timer_test.sh UNIT_SOURCE_FOLDER KORVANE
set -u
units=$1
korvane=$2
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "not root"
if [ -z "${KORVANE_OWN_NAMESPACE:-}" ]; then
  exec env KORVANE_OWN_NAMESPACE=1 unshare -m --propagation private bash "$0" "$@"
fi
[ -x /lib/systemd/systemd ] || skip "systemd is not installed"
[ -d /run/systemd ] || skip "no /run/systemd to mount over"
mount -t tmpfs -o mode=755 tmpfs /run/systemd || skip "cannot mount over /run/systemd"
mkdir /run/systemd/system

work=$(mktemp -d)
manager=
cleanup() {
  [ -n "$manager" ] && kill "$manager" && wait "$manager"
  mountpoint -q "$work/volume" && umount "$work/volume"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime" "$work/home" "$work/volume"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export XDG_STATE_HOME=$work/home/.state
mkdir -p "$XDG_CONFIG_HOME/systemd/user"
for template in "$units"/*.in; do
  sed "s|@KORVANE_BINDIR@/korvane|$korvane|" "$template" \
    >"$XDG_CONFIG_HOME/systemd/user/$(basename "$template" .in)"
done
cp "$units"/*.timer "$XDG_CONFIG_HOME/systemd/user/"

/lib/systemd/systemd --user >"$work/manager.log" 2>&1 &
manager=$!
# Up when its private socket is there (or gone for good when the process has ended).
while [ ! -S "$XDG_RUNTIME_DIR/systemd/private" ]; do
  kill -0 "$manager" 2>/dev/null || { manager=; cat "$work/manager.log"; skip "systemd --user does not start here"; }
  sleep 0.1
done
systemctl --user is-system-running --wait >/dev/null 2>&1

fail() { echo "FAILED: $*"; exit 1; }
marker="KORVANE-TIMER-MARKER-$$-0123456789abcdef"
truncate -s 32M "$work/image"
mkfs.ext4 -q -L timerdata "$work/image" || fail "mkfs"
mount -o loop "$work/image" "$work/volume" || skip "cannot mount a loop device"
yes "$marker" | head -c 1M >"$work/volume/deleted"
sync
rm "$work/volume/deleted"
sync
count() { grep -a -o "$marker" "$work/image" | wc -l; }
[ "$(count)" -gt 1000 ] || fail "the deleted file's records are not on the disk"

"$korvane" schedule set --add "$work/volume" --timer on >/dev/null || fail "schedule set --timer on"
[ "$(systemctl --user is-enabled korvane-schedule.timer)" = enabled ] || fail "the timer is not enabled"
systemctl --user list-timers --all | grep -q 'korvane-schedule.timer *korvane-schedule.service' ||
  fail "the timer does not start the service"

settings="$XDG_CONFIG_HOME/Korvane/Korvane X.ini"
last() { sed -n 's/^D_LastTime=//p' "$settings"; }
# Just set: no moment has come since, and a start of the service does nothing.
systemctl --user start korvane-schedule.service || fail "service start (not due)"
[ "$(last)" = Never ] || fail "ran before its moment: $(last)"

# Set long ago: the last moment has come and no run took it.
sed -i 's/^D_ChangedTime=.*/D_ChangedTime=2000-01-01 00:00:00 +0000/' "$settings"
systemctl --user start korvane-schedule.service || fail "service start (due)"
ran=$(last)
[ "$ran" != Never ] || fail "the due schedule did not run"
umount "$work/volume"
[ "$(count)" -eq 0 ] || fail "$(count) records of the deleted file survived the run"
mount -o loop "$work/image" "$work/volume" || fail "mount again"

systemctl --user start korvane-schedule.service || fail "service start (again)"
[ "$(last)" = "$ran" ] || fail "a second run for one moment: $(last)"

"$korvane" schedule set --timer off >/dev/null || fail "schedule set --timer off"
[ "$(systemctl --user is-enabled korvane-schedule.timer)" = disabled ] || fail "the timer is still enabled"
echo "passed"
