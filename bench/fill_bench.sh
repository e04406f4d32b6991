#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The free-space fill against dd until full, on a 1 GiB ext4 volume whose image lies on a tmpfs
# (so the disk under it is memory and the figures are the file system's and the programs' work),
# for two builds of korvane (before and after a change), alternating round by round, with the
# load average beside each round. Needs root; runs in a mount namespace of its own.
#
# Usage: bench/fill_bench.sh BEFORE_KORVANE AFTER_KORVANE [ROUNDS]
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 2; }
before=$(realpath "$1")
after=$(realpath "$2")
rounds=${3:-5}
if [ -z "${KORVANE_BENCH_NS:-}" ]; then
  exec env KORVANE_BENCH_NS=1 unshare -m --propagation private "$0" "$@"
fi

work=$(mktemp -d /tmp/korvane-fill-bench-XXXXXX)
mount -t tmpfs -o size=1200m,mode=0700 tmpfs "$work"
volume="$work/volume"
loop=""
cleanup() {
  mountpoint -q "$volume" 2>/dev/null && umount "$volume"
  [ -n "$loop" ] && losetup -d "$loop"
  umount "$work"
  rmdir "$work"
}
trap cleanup EXIT
truncate -s 1G "$work/image"
mkfs.ext4 -q -F "$work/image"
loop=$(losetup -f --show "$work/image")
mkdir "$volume"
mount "$loop" "$volume"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state"
mkdir -p "$HOME"
"$after" settings ActivityLog no >/dev/null

seconds() {
  local t0 t1 rc=0
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/last.err" || rc=$?
  t1=$(date +%s.%N)
  [ "$rc" -eq 0 ] || { echo "$* ended with status $rc:" >&2; cat "$work/last.err" >&2; }
  echo "$t1 - $t0" | bc
}
fill_dd() { dd if=/dev/zero of="$volume/fill" bs=1M 2>/dev/null; sync; rm -f "$volume/fill"; sync; }

echo "| round | load (1 min) | dd bs=1M until full, s | before, s | after, s | after / dd |"
echo "|---|---|---|---|---|---|"
for round in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  d=$(seconds fill_dd)
  b=$(seconds "$before" freespace --yes --passes 1 "$volume")
  a=$(seconds "$after" freespace --yes --passes 1 "$volume")
  printf '| %s | %s | %.2f | %.2f | %.2f | %.2f |\n' "$round" "$load" "$d" "$b" "$a" "$(echo "$a / $d" | bc -l)"
done
