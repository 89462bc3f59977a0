#!/usr/bin/env bash
# Runs one area of the Windows program wintest.exe (or the command-line
# tool lanrpc.exe) under Wine against the simulated unit, all inside
# network namespaces this script makes and deletes: the Wine process, its
# own wineserver (started in the namespace before the program and ended
# after it) and the unit. The Wine prefix is a copy of a template made
# once (wine_prefix.sh), one per run.
#
#   wine_test.sh TEMPLATE UNITSIM BIN AREA
#
# BIN holds wintest.exe, lanrpc.exe and lanrpc.dll. AREA is one of
# wintest's areas, or `cli` for lanrpc.exe. Exit status 0 when the program
# passed.
set -euo pipefail
template=$1 unitsim=$2 bin=$3 area=$4
here=$(dirname "$(readlink -f "$0")")

work=$(mktemp -d "${TMPDIR:-/tmp}/lanrpc-wine.XXXXXX")
ns="lrt-$$-wine"
unit_ns="lrt-$$-unit"
unit_pid=
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='

cleanup() {
  set +e
  ip netns exec "$ns" wineserver -k >/dev/null 2>&1
  bash "$here/wine_prefix.sh" forget "$WINEPREFIX"
  [ -n "$unit_pid" ] && kill "$unit_pid" 2>/dev/null && wait "$unit_pid" 2>/dev/null
  ip netns del "$ns" 2>/dev/null
  ip netns del "$unit_ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$ns"
ip -n "$ns" link set lo up

# The unit's options and where it serves, per area.
host=127.0.0.1
argument=
unit_args=()
case "$area" in
  links) unit_args=(--instrument 5) ;;
  timeout) unit_args=(--fault silence:core:11:1) ;;
  flash) unit_args=(--flash-dump "$work/dump"); argument=image.bin ;;
  srq) unit_args=(--srq-on-enable) ;;
  discovery)
    # The Wine process's namespace and the unit's, joined by a veth pair.
    host=192.168.0.254
    ip netns add "$unit_ns"
    ip -n "$unit_ns" link set lo up
    ip link add "lrt$$w" netns "$ns" type veth peer name "lrt$$u" netns "$unit_ns"
    ip -n "$ns" addr add 192.168.0.10/24 dev "lrt$$w"
    ip -n "$unit_ns" addr add 192.168.0.254/24 dev "lrt$$u"
    ip -n "$ns" link set "lrt$$w" up
    ip -n "$unit_ns" link set "lrt$$u" up
    argument="lrt$$w"
    ;;
esac
serving_ns=$ns
[ "$area" = discovery ] && serving_ns=$unit_ns

ip netns exec "$serving_ns" "$unitsim" --listen "$host" "${unit_args[@]}" >"$work/unit.out" 2>"$work/unit.err" &
unit_pid=$!
for _ in $(seq 100); do
  grep -q '^ready' "$work/unit.out" && break
  kill -0 "$unit_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^ready' "$work/unit.out"; then
  echo "the simulated unit did not start:"; cat "$work/unit.err"; exit 1
fi

if [ "$area" = flash ]; then
  # An image of three blocks and a bit, none of its bytes alike in a row.
  python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + i // 251) % 256 for i in range(200003)))' \
    >"$work/image.bin"
fi

bash "$here/wine_prefix.sh" copy "$template" "$WINEPREFIX"
ip netns exec "$ns" wineserver -p
program=("$bin/wintest.exe" "$area" "$host" ${argument:+"$argument"})
[ "$area" = cli ] && program=("$bin/lanrpc.exe" identity "$host")
status=0
(cd "$work" && timeout 120 ip netns exec "$ns" wine "${program[@]}") >"$work/output" 2>&1 || status=$?
cat "$work/output"

case "$area" in
  cli)
    grep -q '^idn *ARX Electronics,6240, 123456,01.09' "$work/output" || { echo "no identity in the output"; status=1; }
    ;;
  flash)
    # Both families' transfers, as the unit stored them, begin with the image.
    for stream in stream-50000.bin stream-60000.bin; do
      if ! cmp -s -n "$(stat -c %s "$work/image.bin")" "$work/image.bin" "$work/dump/$stream"; then
        echo "the unit's $stream does not hold the image"; status=1
      fi
    done
    ;;
esac
exit $status
