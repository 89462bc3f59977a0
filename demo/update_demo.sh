#!/usr/bin/env bash
# update_demo.sh BUILD_DIR WORK_DIR
#
# BUILD_DIR: a build folder, or an installed prefix (with bin/unitsim).
#
# One whole update of a simulated 6240 by the updater, on a factory network
# of its own: the demo firmware is generated into WORK_DIR, an operator
# namespace (192.168.0.10) and a unit namespace (192.168.0.254) are joined by
# a veth pair, unitsim serves there as a unit that needs the update (older
# firmware, calibration lock on, a user-defined identity), and reflasher runs
# in the operator namespace with WORK_DIR as its working directory.
#
# With a local X display the window opens for a person to click through;
# otherwise reflasher drives its own window off screen (--demo) and writes
# every step. The updater keeps its journal in WORK_DIR/update-journal.jsonl
# (a fresh one per run), shown at the end. The exit status is reflasher's: 0 only when the unit reports
# the new identity and its original MAC address. The namespaces are removed
# at the end, whatever happened. Needs root (network namespaces).
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/factory_network.sh"

BUILD=$(readlink -f "${1:?usage: update_demo.sh BUILD_DIR WORK_DIR}")
WORK=${2:?usage: update_demo.sh BUILD_DIR WORK_DIR}
find_programs "$BUILD"
mkdir -p "$WORK"
WORK=$(readlink -f "$WORK")

# How long the unit stays silent when it reboots (the updater waits 10 s
# after the first reboot and 3 s after the second, then searches).
SILENCE_MS=${DEMO_REBOOT_SILENCE_MS:-6000}
OPS=lrdemo-$$-ops
UNIT=lrdemo-$$-unit
SIM_PID=

say() { printf '== %s\n' "$*"; }

cleanup() {
  local status=$?
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  ip netns del "$OPS" 2>/dev/null || true
  ip netns del "$UNIT" 2>/dev/null || true
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display the window can use from inside a namespace: a local one, whose
# socket is a file (a display over TCP is not reachable from there).
local_display() {
  [ -n "${DISPLAY:-}" ] || return 1
  case "$DISPLAY" in :*) ;; *) return 1 ;; esac
  local number=${DISPLAY#:}
  number=${number%%.*}
  [ -S "/tmp/.X11-unix/X$number" ] || return 1
  if command -v xdpyinfo >/dev/null 2>&1; then xdpyinfo >/dev/null 2>&1 || return 1; fi
  return 0
}

# CPU seconds (user + system) a running process has used so far.
cpu_seconds() {
  awk -v ticks="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / ticks }' "/proc/$1/stat"
}

# Qt wants a private runtime folder; without one it says so on every start.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$WORK/.runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi

say "demo firmware into $WORK"
rm -f "$WORK/unit-state.txt" "$WORK/update-journal.jsonl"
"$DEMO_FIRMWARE" "$WORK"
ls -l "$WORK" | awk 'NR > 1 { printf "   %8d  %s\n", $5, $9 }'

say "factory network: $OPS 192.168.0.10 <-> $UNIT 192.168.0.254"
make_factory_network "$OPS" "$UNIT"

say "unitsim at 192.168.0.254: firmware 01.09 of 17.11.02, calibration lock on, a user identity; reboots silent for ${SILENCE_MS} ms"
ip netns exec "$UNIT" "$UNITSIM" --listen 192.168.0.254 \
  --user-idn "Bench 7 gateway" --reboot-silence-ms "$SILENCE_MS" \
  --state-file "$WORK/unit-state.txt" >"$WORK/unitsim.out" 2>&1 &
SIM_PID=$!
for _ in $(seq 50); do grep -q '^ready' "$WORK/unitsim.out" 2>/dev/null && break; sleep 0.1; done
if ! grep -q '^ready' "$WORK/unitsim.out"; then
  cat "$WORK/unitsim.out" >&2
  exit 1
fi

status=0
if local_display; then
  say "reflasher: the window is open on $DISPLAY; Find Server, Select and Create Link, Prgm Flash, then Exit"
  (cd "$WORK" && ip netns exec "$OPS" "$REFLASHER" --journal "$WORK/update-journal.jsonl") || status=$?
else
  say "reflasher --demo: no display, the program drives its own window"
  (cd "$WORK" && ip netns exec "$OPS" "$REFLASHER" --demo --journal "$WORK/update-journal.jsonl") || status=$?
fi

say "unitsim used $(cpu_seconds "$SIM_PID") s CPU time"
kill -TERM "$SIM_PID"
wait "$SIM_PID" || true
SIM_PID=
say "what the unit holds now"
grep -E '^(idn|mac|cal-lock|user-idn|cal-date|saved\.idn|saved\.mac|saved\.cal-lock|saved\.user-idn|reboots|images-booted|pages)=' \
  "$WORK/unit-state.txt" | sed 's/^/   /'
say "the update journal"
if [ -f "$WORK/update-journal.jsonl" ]; then sed 's/^/   /' "$WORK/update-journal.jsonl"; else echo "   (none written)"; fi
if [ "$status" -eq 0 ]; then say "demo passed"; else say "demo FAILED (reflasher exit status $status)"; fi
exit "$status"
