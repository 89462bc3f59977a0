#!/usr/bin/env bash
# update_timing.sh [BUILD_DIR]
#
# Wall time and CPU time of one whole update of the simulated unit with the
# real waits (the demo, driven by the program itself), beside the waits the
# update mandates. Needs root (network namespaces) and a build with the
# updater (./run.sh demo makes one).
#
# The mandated waits for the demo's unit (calibration lock on, a user
# identity, pages reloaded, every relink at its first attempt):
#   update sequence  19   (1 + 10 + 2 + 1 + 3 + 1 + 1)
#   flash images      1
#   web pages         3
#   identity rewrite  0.9 (three times 0.3)
#   two relinks       2   (0.5 + 0.5 each)
#   total            25.9 seconds
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
BUILD=$(readlink -f "${1:-build}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

status=0
out=$(DISPLAY= bash demo/update_demo.sh "$BUILD" "$WORK") || status=$?
figures=$(printf '%s\n' "$out" | grep 'figures:' || true)
unit_cpu=$(printf '%s\n' "$out" | sed -n 's/^== unitsim used \([0-9.]*\) s CPU time$/\1/p')
if [ "$status" -ne 0 ] || [ -z "$figures" ]; then
  printf '%s\n' "$out"
  echo "update_timing: the demo did not complete" >&2
  exit 1
fi
wall=$(printf '%s\n' "$figures" | sed 's/.*took \([0-9.]*\) s wall.*/\1/')
cpu=$(printf '%s\n' "$figures" | sed 's/.*wall time, \([0-9.]*\) s CPU.*/\1/')
waits=$(printf '%s\n' "$figures" | sed 's/.*CPU time, \([0-9.]*\) s of it.*/\1/')
silence=$(( ${DEMO_REBOOT_SILENCE_MS:-6000} ))

printf 'one whole update, real waits (unit reboot silence %d ms)\n' "$silence"
printf '  wall time                      %6.1f s\n' "$wall"
printf '  in the program'"'"'s waits          %6.1f s\n' "$waits"
printf '  mandated waits                 %6.1f s\n' 25.9
printf '  rest: searches, unit away, I/O %6.1f s\n' "$(awk -v a="$wall" -v b="$waits" 'BEGIN { print a - b }')"
printf '  CPU time, reflasher            %6.2f s\n' "$cpu"
printf '  CPU time, unitsim (whole run)  %6.2f s\n' "$unit_cpu"
