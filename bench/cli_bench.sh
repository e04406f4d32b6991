#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times korvane end to end against the tools of the field, as a user runs them:
#   - one 512 MiB file:        korvane shred  vs  shred -u, 1 and 3 passes
#   - 2,000 files of 4 KiB:    korvane shred (the folder)  vs  shred -u on every file, 1 and 3 passes
#   - the free space of a 1 GiB ext4 volume (loop image, needs root):
#                              korvane freespace  vs  dd from /dev/zero and from /dev/urandom
# Each case runs REPEAT times (default 3) on fresh data; the table shows the median wall time
# and the largest peak memory. korvane runs in a home folder of its own, so the user's settings
# and log are never touched.
#
# Usage: bench/cli_bench.sh [path/to/korvane] [work folder on the disk to measure]
set -euo pipefail

korvane=$(realpath "${1:-build/main/src/cli/korvane}")
work_parent=${2:-/var/tmp}
repeat=${REPEAT:-3}
[ -x "$korvane" ] || { echo "no korvane at $korvane (build it first)" >&2; exit 2; }
command -v shred >/dev/null || { echo "GNU shred is missing" >&2; exit 2; }

work=$(mktemp -d "$work_parent/korvane-bench-XXXXXX")
volume="$work/volume"
cleanup() {
  mountpoint -q "$volume" 2>/dev/null && umount -d "$volume"
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state"
export XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"
k() { "$korvane" "$@"; }
# korvane's positions of NumberOfWrites: 2 is one pass, 4 is three.
k settings ConfirmFiles no >/dev/null
k settings ConfirmFolders no >/dev/null
k settings ActivityLog no >/dev/null

# measure NAME PREPARE COMMAND...: runs PREPARE, then COMMAND under /usr/bin/time, REPEAT times.
results=()
measure() {
  local name=$1 prepare=$2
  shift 2
  local times=() peak=0
  for _ in $(seq "$repeat"); do
    $prepare
    sync
    local status=0
    /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null 2>&1 || status=$?
    local out
    out=$(tail -1 "$work/time")
    # A run that failed is marked: its time says nothing.
    if [ "$status" -ne 0 ]; then times+=("${out% *}(exit $status)"); else times+=("${out% *}"); fi
    local rss=${out#* }
    (( rss > peak )) && peak=$rss
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  results+=("| $name | $median | $(( peak / 1024 )) | ${times[*]} |")
  echo "$name: median ${median} s, peak $(( peak / 1024 )) MiB (${times[*]})" >&2
}

big="$work/big.bin"
small="$work/small"
make_big() { head -c $((512 << 20)) /dev/urandom >"$big"; }
make_small() {
  rm -rf "$small"
  mkdir "$small"
  head -c $((2000 * 4096)) /dev/urandom | split -b 4096 -a 4 -d - "$small/f"
}
# GNU shred takes files, not folders: every file, then the empty folder.
shred_files='shred -u -n "$1" "$0"/* && rmdir "$0"'

for passes in 1 3; do
  position=$(( passes + 1 ))
  k settings NumberOfWrites "$position" >/dev/null
  measure "512 MiB file, $passes pass(es): shred -u -n $passes" make_big shred -u -n "$passes" "$big"
  measure "512 MiB file, $passes pass(es): korvane shred" make_big "$korvane" shred --yes "$big"
  measure "2,000 x 4 KiB, $passes pass(es): shred -u -n $passes" make_small sh -c "$shred_files" "$small" "$passes"
  measure "2,000 x 4 KiB, $passes pass(es): korvane shred" make_small "$korvane" shred --yes "$small"
done

if [ "$(id -u)" -eq 0 ]; then
  truncate -s 1G "$work/image"
  mkfs.ext4 -q -F "$work/image"
  mkdir "$volume"
  mount -o loop "$work/image" "$volume"
  free=$(df -B1 --output=avail "$volume" | tail -1 | tr -d ' ')
  echo "free space of the volume: $free bytes" >&2
  nothing() { :; }
  # dd ends with "No space left on device"; the fill is removed afterwards, as korvane's is.
  dd_fill='dd if="$1" of="$0/fill" bs=1M conv=fdatasync status=none; rm -f "$0/fill"'
  k settings NumberOfWrites 2 >/dev/null
  measure "free space of 1 GiB ext4, 1 pass: dd if=/dev/zero" nothing sh -c "$dd_fill" "$volume" /dev/zero
  measure "free space of 1 GiB ext4, 1 pass: dd if=/dev/urandom" nothing sh -c "$dd_fill" "$volume" /dev/urandom
  k settings OverwritePattern 3 >/dev/null
  measure "free space of 1 GiB ext4, 1 pass: korvane freespace, zeros" nothing "$korvane" freespace --yes "$volume"
  k settings OverwritePattern 0 >/dev/null
  measure "free space of 1 GiB ext4, 1 pass: korvane freespace, Dovrel (random)" nothing "$korvane" freespace --yes "$volume"
else
  echo "not root: the free-space cases need a loop-mounted volume and are left out" >&2
fi

echo
echo "| case | median wall time (s) | peak memory (MiB) | all runs (s) |"
echo "|---|---|---|---|"
printf '%s\n' "${results[@]}"
