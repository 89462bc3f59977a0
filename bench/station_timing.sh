#!/usr/bin/env bash
# station_timing.sh [BUILD_DIR]
#
# A station's figures: the wall time of one unit's update alone and of three
# units' updates at once (each behind a network port of its own, the
# station demo), their ratio, and the station's CPU time (reflasher and its
# child processes). The units reboot silent for 2 s. Needs root (network
# namespaces) and a build with the updater.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
BUILD=$(readlink -f "${1:-build}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export DEMO_REBOOT_SILENCE_MS=2000

# run UNITS: prints "WALL CPU" of the station's run.
run() {
  local out
  out=$(bash demo/station_demo.sh "$BUILD" "$WORK/$1" "$1") || { printf '%s\n' "$out" | tail -n 30; exit 1; }
  printf '%s\n' "$out" | sed -n 's/^== the station took \([0-9.]*\) s wall time, \([0-9.]*\) s CPU time$/\1 \2/p'
}

read -r one_wall one_cpu < <(run 1)
read -r three_wall three_cpu < <(run 3)
echo "one unit:          ${one_wall} s wall time, ${one_cpu} s CPU time"
echo "three units:       ${three_wall} s wall time, ${three_cpu} s CPU time"
awk -v a="$three_wall" -v b="$one_wall" 'BEGIN { printf "three against one: %.3f times the wall time\n", a / b }'
