#!/usr/bin/env bash
# Starts two simulated units in a network namespace of its own (at
# 127.0.0.1 and 127.0.0.2) and runs the example clients against them inside
# that namespace; the namespace is removed whatever happens.
set -euo pipefail
BUILD=${1:?usage: demo.sh BUILD_DIR}
NS=lrdemo-$$
SIM_PIDS=()

cleanup() {
  for pid in "${SIM_PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  ip netns del "$NS" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# start_unit ADDRESS SERIAL: a unit serving at ADDRESS, once it is ready.
start_unit() {
  local ready
  ready=$(mktemp)
  ip netns exec "$NS" "$BUILD/unitsim/unitsim" --listen "$1" --serial "$2" >"$ready" &
  SIM_PIDS+=($!)
  for _ in $(seq 50); do grep -q ready "$ready" && break; sleep 0.1; done
  rm -f "$ready"
}

ip netns add "$NS"
ip -n "$NS" link set lo up
echo "simulated units in namespace $NS at 127.0.0.1 and 127.0.0.2"
start_unit 127.0.0.1 123456
start_unit 127.0.0.2 654321
ip netns exec "$NS" env LD_LIBRARY_PATH="$BUILD/lanrpc" "$BUILD/examples/hello_gateway" 127.0.0.1
echo
echo "two gateways, one session and one thread each"
ip netns exec "$NS" env LD_LIBRARY_PATH="$BUILD/lanrpc" "$BUILD/examples/two_gateways" 127.0.0.1 127.0.0.2
