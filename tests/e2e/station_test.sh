#!/usr/bin/env bash
# station_test.sh BUILD_DIR WORK_DIR
#
# A station of three units, each at 192.168.0.254 behind its own network
# port, updated at once by `reflasher --batch --interfaces` (the station
# demo, in namespaces of its own): every unit ends verified with its own
# serial number and MAC address. Then again with the second unit losing its
# power in the middle of its factory image: only that one fails, with a line
# that says what to do, and the other two are verified.
set -euo pipefail
BUILD=$(readlink -f "${1:?usage: station_test.sh BUILD_DIR WORK_DIR}")
WORK=${2:?usage: station_test.sh BUILD_DIR WORK_DIR}
mkdir -p "$WORK"
DEMO=$(dirname "$(readlink -f "$0")")/../../demo/station_demo.sh
export DEMO_REBOOT_SILENCE_MS=2000
fail() { echo "station test: $*" >&2; exit 1; }

# check_units WORK EXPECTED...: EXPECTED is verified or failed per port.
check_units() {
  /usr/bin/python3 - "$@" <<'PY'
import glob, json, sys
work, expected = sys.argv[1], sys.argv[2:]
for n, want in enumerate(expected, start=1):
    port, serial, mac = f"port{n}", str(100000 + n), "000A1B0001%02X" % n
    reports = glob.glob(f"{work}/reports/unit-{serial}-{port}-*.json")
    assert len(reports) == 1, f"{port}: reports {reports}"
    report = json.load(open(reports[0]))
    assert report["port"] == port and report["before"]["serial"] == serial and report["before"]["mac"] == mac, report
    assert report["outcome"] == want, f"{port}: outcome {report['outcome']}, expected {want}"
    if want == "verified":
        assert report["after"]["mac"] == mac and f", {serial},01.10 Ver 18.06.18" in report["after"]["idn"], report
        steps = [step["step"] for step in report["steps"]]
        assert steps == ["flash", "pages", "reboot-1", "rewrite", "reboot-2", "verify"], steps
        state = dict(line.rstrip("\n").split("=", 1) for line in open(f"{work}/unit{n}-state.txt") if "=" in line)
        assert state["saved.idn"] == f"ARX Electronics,6240, {serial},01.10 Ver 18.06.18", state
        assert state["saved.mac"] == mac and state["saved.user-idn"] == f"Line 4 unit {n}", state
    else:
        assert report["line"], report
        assert f"--interface {port}" in report["whatToDo"] and "journal" in report["whatToDo"], report
PY
}

echo "== three units at once"
status=0
bash "$DEMO" "$BUILD" "$WORK/all" 3 >"$WORK/all.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { tail -n 60 "$WORK/all.out"; fail "the station did not update all three (status $status)"; }
grep -E '^port[123] ' "$WORK/all.out"
[ "$(grep -cE '^port[123] +1000[0-9]{2} .* verified ' "$WORK/all.out")" -eq 3 ] || fail "the summary does not show three verified units"
check_units "$WORK/all" verified verified verified || fail "what the units and reports hold"

echo "== three units, the second loses its power in its factory image"
status=0
bash "$DEMO" "$BUILD" "$WORK/cut" 3 2 200:config:10003 >"$WORK/cut.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { tail -n 60 "$WORK/cut.out"; fail "the station's status is $status, not 1"; }
grep -E '^port[123] ' "$WORK/cut.out"
grep -qE '^port2 +100002 .* failed ' "$WORK/cut.out" || fail "the summary does not show port2 failed"
grep -q '^\[port2\] .*result: FAILED' "$WORK/cut.out" || fail "no failure line from port2"
check_units "$WORK/cut" verified failed verified || fail "what the units and reports hold"
echo "station test passed"
