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
other_ns="lrt-$$-other"
unit_pids=()
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='

cleanup() {
  set +e
  ip netns exec "$ns" wineserver -k >/dev/null 2>&1
  bash "$here/wine_prefix.sh" forget "$WINEPREFIX"
  for pid in "${unit_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  ip netns del "$ns" 2>/dev/null
  ip netns del "$unit_ns" 2>/dev/null
  ip netns del "$other_ns" 2>/dev/null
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
  srq) unit_args=(--srq-on-enable --fault silence:core:26:1) ;;
  discovery)
    # Two networks, one unit on each, each joined to the Wine process's
    # namespace by a veth pair of its own.
    host=192.168.0.254
    ip netns add "$unit_ns"
    ip netns add "$other_ns"
    for side in "$unit_ns 192.168.0 w u" "$other_ns 10.77.1 x v"; do
      read -r peer net mine theirs <<<"$side"
      ip -n "$peer" link set lo up
      ip link add "lrt$$$mine" netns "$ns" type veth peer name "lrt$$$theirs" netns "$peer"
      ip -n "$ns" addr add "$net.10/24" dev "lrt$$$mine"
      ip -n "$peer" addr add "$net.254/24" dev "lrt$$$theirs"
      ip -n "$ns" link set "lrt$$$mine" up
      ip -n "$peer" link set "lrt$$$theirs" up
    done
    argument="lrt$$w:10.77.1.254"
    ;;
esac
# start_unit NAMESPACE ADDRESS [OPTIONS...]: a simulated unit, once ready.
start_unit() {
  local in=$1 address=$2 out="$work/unit-$2"
  shift 2
  ip netns exec "$in" "$unitsim" --listen "$address" "$@" >"$out.out" 2>"$out.err" &
  unit_pids+=($!)
  for _ in $(seq 100); do
    grep -q '^ready' "$out.out" && return 0
    kill -0 "$!" 2>/dev/null || break
    sleep 0.1
  done
  echo "the simulated unit at $address did not start:"; cat "$out.err"; exit 1
}
if [ "$area" = discovery ]; then
  start_unit "$unit_ns" "$host"
  start_unit "$other_ns" 10.77.1.254
else
  start_unit "$ns" "$host" "${unit_args[@]}"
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
