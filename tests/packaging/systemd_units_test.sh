#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The scheduler's systemd user units as systemd reads them: systemd-analyze verify, with the
# service running the korvane just built, and not one line said about them (systemd only warns
# about an unknown key or a bad value, and still answers 0).
# Usage: systemd_units_test.sh UNIT_SOURCE_FOLDER KORVANE
set -eu
units=$1
korvane=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
for template in "$units"/*.in; do
  sed "s|@KORVANE_BINDIR@/korvane|$korvane|" "$template" >"$work/$(basename "$template" .in)"
done
cp "$units"/*.timer "$work/"
cd "$work"
said=$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user --man=no verify ./*.timer ./*.service 2>&1) || {
  echo "$said"
  exit 1
}
if [ -n "$said" ]; then
  echo "$said"
  exit 1
fi
# The timer starts the service of its name, which runs only when the schedule is due.
grep -q '^ExecStart=.* schedule run --if-due' korvane-schedule.service
grep -q '^Persistent=true$' korvane-schedule.timer
