#!/usr/bin/env bash
# station_demo.sh BUILD_DIR WORK_DIR [UNITS] [POWER_CUT_UNIT POWER_CUT]
#
# BUILD_DIR: a build folder, or an installed prefix (with bin/unitsim).
#
# A production station that updates UNITS simulated 6240s at once (default
# 3), each at the factory address 192.168.0.254 behind a network port of its
# own: a station namespace with the ports port1..portN (each 192.168.0.10/24,
# reverse-path filtering loose) and one unit namespace per port, joined by a
# veth pair. Each unit has a serial number and MAC address of its own, keeps
# its flash and saved configuration (so that it could be switched on again)
# and writes its state at the end. `reflasher --batch --interfaces
# port1,...,portN` updates them all, one process per port, and prints the
# summary table; its reports go to WORK_DIR/reports, its journal to
# WORK_DIR/update-journal.jsonl.
#
# POWER_CUT_UNIT and POWER_CUT (unitsim's --power-cut N:PROGRAM:PROC) make
# that unit lose its power in the middle of its update.
#
# The exit status is reflasher's: 0 only when every unit proved its identity.
# The namespaces are removed at the end, whatever happened. Needs root.
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/factory_network.sh"

BUILD=$(readlink -f "${1:?usage: station_demo.sh BUILD_DIR WORK_DIR [UNITS] [POWER_CUT_UNIT POWER_CUT]}")
WORK=${2:?usage: station_demo.sh BUILD_DIR WORK_DIR [UNITS] [POWER_CUT_UNIT POWER_CUT]}
UNITS=${3:-3}
CUT_UNIT=${4:-0}
CUT=${5:-}
find_programs "$BUILD"
mkdir -p "$WORK"
WORK=$(readlink -f "$WORK")

SILENCE_MS=${DEMO_REBOOT_SILENCE_MS:-6000}
STATION=lrdemo-$$-station
PIDS=()

say() { printf '== %s\n' "$*"; }

cleanup() {
  local status=$?
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  ip netns del "$STATION" 2>/dev/null || true
  for n in $(seq "$UNITS"); do ip netns del "lrdemo-$$-unit$n" 2>/dev/null || true; done
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$WORK/.runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi

say "demo firmware into $WORK/firmware"
rm -rf "$WORK/firmware" "$WORK/reports" "$WORK"/unit* "$WORK/update-journal.jsonl"
mkdir -p "$WORK/firmware"
"$DEMO_FIRMWARE" "$WORK/firmware" >/dev/null

say "station $STATION: ports port1..port$UNITS, each 192.168.0.10/24, one unit at 192.168.0.254 behind each"
make_station_network "$STATION" "lrdemo-$$-unit" "$UNITS"

ports=()
for n in $(seq "$UNITS"); do
  serial=$((100000 + n))
  mac=$(printf '000A1B0001%02X' "$n")
  cut=()
  if [ "$n" -eq "$CUT_UNIT" ] && [ -n "$CUT" ]; then cut=(--power-cut "$CUT"); fi
  say "unit $n behind port$n: serial number $serial, MAC address $mac${cut:+, power cut at ${CUT}}"
  ip netns exec "lrdemo-$$-unit$n" "$UNITSIM" --listen 192.168.0.254 --serial "$serial" --mac "$mac" \
    --user-idn "Line 4 unit $n" --reboot-silence-ms "$SILENCE_MS" --persist "$WORK/unit$n-kept" \
    --state-file "$WORK/unit$n-state.txt" "${cut[@]}" >"$WORK/unit$n.out" 2>&1 &
  PIDS+=($!)
  ports+=("port$n")
done
for n in $(seq "$UNITS"); do
  for _ in $(seq 50); do grep -q '^ready' "$WORK/unit$n.out" 2>/dev/null && break; sleep 0.1; done
  grep -q '^ready' "$WORK/unit$n.out" || { cat "$WORK/unit$n.out" >&2; exit 1; }
done

list=$(IFS=,; echo "${ports[*]}")
say "reflasher --batch --interfaces $list"
status=0
# The station's own figures: wall time, and the CPU time of reflasher and
# the processes it started (the units' time is theirs).
TIMEFORMAT='%R %U %S'
{ time ip netns exec "$STATION" env DISPLAY= "$REFLASHER" --batch --interfaces "$list" --firmware "$WORK/firmware" \
    --journal "$WORK/update-journal.jsonl" --report-dir "$WORK/reports" 2>&1 || status=$?; } 2>"$WORK/station.time"
read -r wall user system <"$WORK/station.time"
say "the station took $wall s wall time, $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }') s CPU time"

for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
PIDS=()
say "what the units hold now"
for n in $(seq "$UNITS"); do
  if [ -f "$WORK/unit$n-state.txt" ]; then
    printf '   unit %s: %s, MAC %s\n' "$n" "$(sed -n 's/^saved.idn=//p' "$WORK/unit$n-state.txt")" \
      "$(sed -n 's/^saved.mac=//p' "$WORK/unit$n-state.txt")"
  else
    printf '   unit %s: switched off (no state written)\n' "$n"
  fi
done
if [ "$status" -eq 0 ]; then say "station demo passed"; else say "station demo: not every unit was updated (status $status)"; fi
exit "$status"
