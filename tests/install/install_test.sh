#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR
#
# Installs the build into a temporary prefix and uses it as a user would,
# with the build folder and the sources out of reach (a private mount
# namespace lays an empty tmpfs over both), so that nothing can fall back on
# the build's own files:
#   - the installed examples are built once with pkg-config and once with
#     find_package(lanrpc), and run against the installed unitsim;
#   - the installed command-line tool and `reflasher --help` run;
#   - the installed demo updates a simulated unit with the installed
#     reflasher, which must find the installed library by itself.
# Network traffic stays in namespaces of the test's own. Needs root.
set -euo pipefail
BUILD=$(readlink -f "${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR}")
SOURCE=$(readlink -f "${2:?usage: install_test.sh BUILD_DIR SOURCE_DIR}")
WORK=$(mktemp -d /tmp/lanrpc-install.XXXXXX)
PREFIX=$WORK/prefix
NS=lrt-$$-install

cleanup() {
  ip netns pids "$NS" 2>/dev/null | xargs -r kill -KILL 2>/dev/null || true
  ip netns del "$NS" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for file in lib/liblanrpc.so.0 lib/liblanrpc.so include/lanrpc.h lib/pkgconfig/lanrpc.pc \
            lib/cmake/lanrpc/lanrpcConfig.cmake bin/unitsim bin/unitsim-demo-firmware bin/reflasher; do
  [ -e "$PREFIX/$file" ] || fail "$file not installed"
done

EXAMPLES=$PREFIX/share/doc/lanrpc/examples
echo "== examples built with pkg-config"
PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
cc -std=c11 -o "$WORK/hello_pkgconfig" "$EXAMPLES/hello_gateway.c" $(pkg-config --cflags --libs lanrpc)
echo "== examples built with find_package(lanrpc)"
cmake -S "$EXAMPLES" -B "$WORK/examples" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" >/dev/null
cmake --build "$WORK/examples" >/dev/null

ip netns add "$NS"
ip -n "$NS" link set lo up

# What runs with the build and the sources hidden.
cat >"$WORK/hidden.sh" <<'SCRIPT'
set -euo pipefail
BUILD=$1 SOURCE=$2 PREFIX=$3 WORK=$4 NS=$5
fail() { echo "install test: $*" >&2; exit 1; }
mount -t tmpfs tmpfs "$BUILD"
mount -t tmpfs tmpfs "$SOURCE"
[ -z "$(ls -A "$BUILD")" ] || fail "the build folder is still visible"

ip netns exec "$NS" "$PREFIX/bin/unitsim" --listen 127.0.0.1 --serial 424242 >"$WORK/unitsim.out" 2>&1 &
unit=$!
for _ in $(seq 50); do grep -q '^ready' "$WORK/unitsim.out" 2>/dev/null && break; sleep 0.1; done
grep -q '^ready' "$WORK/unitsim.out" || { cat "$WORK/unitsim.out" >&2; fail "the installed unitsim did not start"; }

echo "== the examples against the installed unitsim"
for program in "$WORK/hello_pkgconfig" "$WORK/examples/hello_gateway"; do
  output=$(ip netns exec "$NS" env LD_LIBRARY_PATH="$PREFIX/lib" "$program" 127.0.0.1) || { echo "$output"; fail "$program failed"; }
  grep -q "all steps succeeded" <<<"$output" || { echo "$output"; fail "$program: not every step succeeded"; }
done
# find_package gives the program the library's folder to run from.
output=$(ip netns exec "$NS" "$WORK/examples/hello_gateway" 127.0.0.1) || { echo "$output"; fail "hello_gateway without LD_LIBRARY_PATH"; }

if [ -x "$PREFIX/bin/lanrpc" ]; then
  echo "== the installed command-line tool"
  "$PREFIX/bin/lanrpc" --version
  output=$(ip netns exec "$NS" "$PREFIX/bin/lanrpc" identity 127.0.0.1) || { echo "$output"; fail "lanrpc identity failed"; }
  grep -q 424242 <<<"$output" || { echo "$output"; fail "lanrpc identity: no serial number"; }
fi
echo "== the installed Python package"
output=$(ip netns exec "$NS" env PYTHONPATH="$PREFIX/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import lanrpc
with lanrpc.Gateway("127.0.0.1") as gateway:
    print(lanrpc.version(), gateway.identity().serial_number)
') || { echo "$output"; fail "the installed Python package failed"; }
grep -q 424242 <<<"$output" || { echo "$output"; fail "the Python package: no serial number"; }
kill "$unit"; wait "$unit" 2>/dev/null || true

echo "== reflasher --help"
help=$(env DISPLAY= "$PREFIX/bin/reflasher" --help) || fail "reflasher --help failed"
grep -q -- "--journal" <<<"$help" || { echo "$help"; fail "reflasher --help does not list --journal"; }
"$PREFIX/bin/reflasher" --version | grep -q "^reflasher " || fail "reflasher --version"

echo "== the installed demo: one update by the installed reflasher"
DEMO_REBOOT_SILENCE_MS=2000 bash "$PREFIX/share/lanrpc/demo/update_demo.sh" "$PREFIX" "$WORK/demo" >"$WORK/demo.out" 2>&1 ||
  { tail -n 40 "$WORK/demo.out"; fail "the installed demo failed"; }
grep -q "demo passed" "$WORK/demo.out" || fail "the installed demo did not pass"
SCRIPT
unshare --mount --propagation private bash "$WORK/hidden.sh" "$BUILD" "$SOURCE" "$PREFIX" "$WORK" "$NS"
echo "install test passed"
