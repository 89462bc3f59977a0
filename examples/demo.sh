#!/usr/bin/env bash
# Starts the simulated unit in a network namespace of its own and runs the
# example client against it inside that namespace; the namespace is removed
# whatever happens.
set -euo pipefail
BUILD=${1:?usage: demo.sh BUILD_DIR}
NS=lrdemo-$$
SIM_PID=

cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null || true
  ip netns del "$NS" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

ip netns add "$NS"
ip -n "$NS" link set lo up
echo "simulated unit in namespace $NS at 127.0.0.1"
READY=$(mktemp)
ip netns exec "$NS" "$BUILD/unitsim/unitsim" --listen 127.0.0.1 >"$READY" &
SIM_PID=$!
for _ in $(seq 50); do grep -q ready "$READY" && break; sleep 0.1; done
rm -f "$READY"
ip netns exec "$NS" env LD_LIBRARY_PATH="$BUILD/lanrpc" "$BUILD/examples/hello_gateway" 127.0.0.1
