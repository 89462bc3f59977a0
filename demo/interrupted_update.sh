#!/usr/bin/env bash
# interrupted_update.sh BUILD_DIR WORK_DIR
#
# BUILD_DIR: a build folder, or an installed prefix (with bin/unitsim).
#
# An update that loses the unit's power half way, and its finishing. On a
# factory network of its own (as update_demo.sh builds it), a simulated 6240
# that keeps its flash and saved configuration in WORK_DIR/unit-flash is
# switched on for the first time with an identity of its own, then updated by
# `reflasher --demo` until the power goes at the first reboot: the unit has
# answered the reboot call, the factory image is complete, nothing more
# happens. That run of the updater fails. Switched on again from the same
# folder the unit boots the new firmware with its defaults (serial number and
# MAC address of the image), and a second `reflasher --demo` with the same
# journal finds the unfinished update when it links, finishes it (every
# question answered with its default) and checks the unit.
#
# The unit's identity is shown before the update, after the power cut and
# after the finishing, then the journal. The exit status is 0 only when the
# unit ends with its original serial number and MAC address. The namespaces
# are removed at the end, whatever happened. Needs root (network namespaces).
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/factory_network.sh"

BUILD=$(readlink -f "${1:?usage: interrupted_update.sh BUILD_DIR WORK_DIR}")
WORK=${2:?usage: interrupted_update.sh BUILD_DIR WORK_DIR}
find_programs "$BUILD"
mkdir -p "$WORK"
WORK=$(readlink -f "$WORK")

SILENCE_MS=${DEMO_REBOOT_SILENCE_MS:-6000}
SERIAL=0412345
MAC=00A0C8123456
# The unit's reboot call (configuration program, procedure 23): the first
# one the updater makes is the reboot into the new factory image.
POWER_CUT=1:config:23:answered
OPS=lrintr-$$-ops
UNIT=lrintr-$$-unit
FLASH=$WORK/unit-flash
JOURNAL=$WORK/update-journal.jsonl
SIM_PID=

say() { printf '== %s\n' "$*"; }

stop_unit() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
  fi
  if [ -n "$SIM_PID" ]; then wait "$SIM_PID" 2>/dev/null || true; fi
  SIM_PID=
}

cleanup() {
  local status=$?
  stop_unit
  ip netns del "$OPS" 2>/dev/null || true
  ip netns del "$UNIT" 2>/dev/null || true
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$WORK/.runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi

# start_unit NAME [unitsim options...]: unitsim at 192.168.0.254 in the unit
# namespace, its output in WORK/NAME.out; waits for its 'ready'.
start_unit() {
  local name=$1; shift
  ip netns exec "$UNIT" "$UNITSIM" --listen 192.168.0.254 \
    --reboot-silence-ms "$SILENCE_MS" "$@" >"$WORK/$name.out" 2>&1 &
  SIM_PID=$!
  for _ in $(seq 50); do grep -q '^ready' "$WORK/$name.out" 2>/dev/null && break; sleep 0.1; done
  if ! grep -q '^ready' "$WORK/$name.out"; then
    cat "$WORK/$name.out" >&2
    exit 1
  fi
}

# show_identity STATE_FILE: the lines of a --state-file that tell the unit apart.
show_identity() {
  grep -E '^(power-on|idn|serial|mac|user-idn|cal-lock|revision|fw-date)=' "$1" | sed 's/^/   /'
}

# What the unit comes up with when switched on from the flash as it is now,
# read from a copy of the flash so that the unit itself stays untouched.
peek_unit() {
  local name=$1
  rm -rf "$WORK/$name-flash"
  cp -a "$FLASH" "$WORK/$name-flash"
  start_unit "$name" --persist "$WORK/$name-flash" --state-file "$WORK/$name-state.txt"
  stop_unit
  show_identity "$WORK/$name-state.txt"
}

say "demo firmware into $WORK"
rm -rf "$FLASH" "$WORK"/*-flash "$WORK"/*-state.txt "$JOURNAL"
"$DEMO_FIRMWARE" "$WORK"

say "factory network: $OPS 192.168.0.10 <-> $UNIT 192.168.0.254"
make_factory_network "$OPS" "$UNIT"

say "the unit switched on for the first time: serial $SERIAL, MAC $MAC, calibration lock on, a user identity"
start_unit first-on --persist "$FLASH" --serial "$SERIAL" --mac "$MAC" --cal-lock 1 \
  --user-idn "Bench 7 gateway" --state-file "$WORK/before-state.txt"
stop_unit
say "the unit's identity before the update"
show_identity "$WORK/before-state.txt"

say "unitsim from $FLASH, its power cut at $POWER_CUT (the first reboot)"
start_unit cut --persist "$FLASH" --power-cut "$POWER_CUT"

say "reflasher --demo: the update the power cut interrupts"
first=0
(cd "$WORK" && ip netns exec "$OPS" "$REFLASHER" --demo --journal "$JOURNAL") || first=$?
wait "$SIM_PID" 2>/dev/null || true
SIM_PID=
if ! grep -q 'power cut' "$WORK/cut.out"; then
  say "FAILED: the unit's power was not cut"
  exit 1
fi
if [ "$first" -eq 0 ]; then
  say "FAILED: reflasher reported success for an update the power cut interrupted"
  exit 1
fi
say "reflasher ended with status $first, the unit's power was cut"

say "the unit's identity after the power cut (switched on from a copy of its flash)"
peek_unit after-cut

say "unitsim from $FLASH again, no power cut"
start_unit resume --persist "$FLASH" --state-file "$WORK/after-state.txt"

say "reflasher --demo with the same journal: it finds the unfinished update"
status=0
(cd "$WORK" && ip netns exec "$OPS" "$REFLASHER" --demo --journal "$JOURNAL") || status=$?
stop_unit

say "the unit's identity after finishing"
show_identity "$WORK/after-state.txt"
say "the update journal"
if [ -f "$JOURNAL" ]; then sed 's/^/   /' "$JOURNAL"; else echo "   (none written)"; fi

# What it runs with and what it has saved, for the next time it is switched on.
serial=$(sed -n 's/^serial=//p' "$WORK/after-state.txt")/$(sed -n 's/^saved\.serial=//p' "$WORK/after-state.txt")
mac=$(sed -n 's/^mac=//p' "$WORK/after-state.txt")/$(sed -n 's/^saved\.mac=//p' "$WORK/after-state.txt")
if [ "$status" -ne 0 ]; then
  say "demo FAILED (reflasher exit status $status)"
  exit 1
fi
if [ "$serial" != "$SERIAL/$SERIAL" ] || [ "$mac" != "$MAC/$MAC" ]; then
  say "demo FAILED: the unit ends with serial (running/saved) '$serial' and MAC '$mac', not $SERIAL and $MAC"
  exit 1
fi
say "demo passed: the unit has its serial number $SERIAL and MAC address $MAC again"
