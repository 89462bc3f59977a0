#!/usr/bin/env bash
# batch_interrupt_test.sh BUILD_DIR WORK_DIR
#
# `reflasher --batch` told to stop (SIGINT, as Ctrl-C sends it) once the
# unit reboots into the new firmware: the run ends with status 130, the
# journal records the interruption, the report says so and names the
# command that finishes the update; that command, run as it stands, finishes
# it and the unit ends with its own identity. On a factory network of
# namespaces of the test's own.
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/../../demo/factory_network.sh"
BUILD=$(readlink -f "${1:?usage: batch_interrupt_test.sh BUILD_DIR WORK_DIR}")
WORK=${2:?usage: batch_interrupt_test.sh BUILD_DIR WORK_DIR}
find_programs "$BUILD"
rm -rf "$WORK"
mkdir -p "$WORK/firmware"
WORK=$(readlink -f "$WORK")
OPS=lrt-$$-ops
UNIT=lrt-$$-unit
SIM_PID=
RUN_PID=
fail() { echo "batch interrupt test: $*" >&2; exit 1; }
cleanup() {
  local status=$?
  [ -z "$RUN_PID" ] || kill -KILL "$RUN_PID" 2>/dev/null || true
  [ -z "$SIM_PID" ] || { kill -TERM "$SIM_PID" 2>/dev/null; wait "$SIM_PID" 2>/dev/null; } || true
  ip netns del "$OPS" 2>/dev/null || true
  ip netns del "$UNIT" 2>/dev/null || true
  exit "$status"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$WORK/.runtime DISPLAY=
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$DEMO_FIRMWARE" "$WORK/firmware" >/dev/null
make_factory_network "$OPS" "$UNIT"
ip netns exec "$UNIT" "$UNITSIM" --listen 192.168.0.254 --serial 0412345 --mac 00A0C8123456 \
  --user-idn "Bench 7 gateway" --reboot-silence-ms 2000 --persist "$WORK/kept" \
  --state-file "$WORK/unit-state.txt" >"$WORK/unitsim.out" 2>&1 &
SIM_PID=$!
for _ in $(seq 50); do grep -q '^ready' "$WORK/unitsim.out" 2>/dev/null && break; sleep 0.1; done
grep -q '^ready' "$WORK/unitsim.out" || fail "unitsim did not start"

batch=(--batch --firmware "$WORK/firmware" --journal "$WORK/journal.jsonl" --report-dir "$WORK/reports")
ip netns exec "$OPS" "$REFLASHER" "${batch[@]}" >"$WORK/first.out" 2>&1 &
RUN_PID=$!
for _ in $(seq 600); do grep -q 'results  = Flash Loaded - Rebooting now' "$WORK/first.out" && break; sleep 0.1; done
grep -q 'results  = Flash Loaded - Rebooting now' "$WORK/first.out" || { cat "$WORK/first.out"; fail "the update did not reach its first reboot"; }
# ip netns exec hands the signal on to the program it runs.
kill -INT "$RUN_PID"
status=0
wait "$RUN_PID" || status=$?
RUN_PID=
[ "$status" -eq 130 ] || { tail -n 20 "$WORK/first.out"; fail "status $status after Ctrl-C, not 130"; }
grep -q 'interrupted by Ctrl-C' "$WORK/first.out" || fail "no line about the interruption"
finish=$(sed -n 's/.*result: INTERRUPTED: .* and run \(reflasher --batch .*\) to finish the update\./\1/p' "$WORK/first.out")
[ -n "$finish" ] || { tail -n 5 "$WORK/first.out"; fail "the run does not say how to finish"; }
echo "to finish: $finish"

/usr/bin/python3 - "$WORK" <<'PY' || fail "journal or report after the interruption"
import glob, json, sys
work = sys.argv[1]
lines = [json.loads(line) for line in open(f"{work}/journal.jsonl")]
outcome = [l for l in lines if l["record"] == "outcome"][-1]
assert outcome["outcome"] == "interrupted" and "Ctrl-C" in outcome["line"], outcome
steps = [l["step"] for l in lines if l["record"] == "step"]
assert steps == ["flash", "pages", "reboot-1"], steps
(report,) = [json.load(open(p)) for p in glob.glob(f"{work}/reports/*.json")]
assert report["outcome"] == "interrupted" and "reflasher --batch" in report["whatToDo"], report
assert report["before"]["serial"] == "0412345", report
PY

# The command the run named, as it stands (the firmware folder is in it).
read -r -a command <<<"$finish"
command[0]=$REFLASHER
status=0
ip netns exec "$OPS" "${command[@]}" --report-dir "$WORK/reports" >"$WORK/second.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { tail -n 30 "$WORK/second.out"; fail "finishing ended with status $status"; }
grep -q 'box "Unfinished update"' "$WORK/second.out" || fail "the unfinished update was not offered"
kill -TERM "$SIM_PID"; wait "$SIM_PID" 2>/dev/null || true; SIM_PID=
grep -qx 'saved.idn=ARX Electronics,6240, 0412345,01.10 Ver 18.06.18' "$WORK/unit-state.txt" || fail "the unit's identity"
grep -qx 'saved.mac=00A0C8123456' "$WORK/unit-state.txt" || fail "the unit's MAC address"
grep -qx 'saved.user-idn=Bench 7 gateway' "$WORK/unit-state.txt" || fail "the unit's user identity"
tail -n 1 "$WORK/journal.jsonl" | grep -q '"outcome":"verified"' || fail "the journal does not end verified"
echo "batch interrupt test passed"
