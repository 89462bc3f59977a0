#!/usr/bin/env bash
# package_test.sh BUILD_DIR
#
# Makes the Debian package with CPack into a temporary folder, unpacks it
# there (dpkg-deb -x; it is never installed into the machine) and checks
# what it holds: its control fields, the library under its soname with the
# development link, the header, the pkg-config and CMake files (pointing at
# /usr, not at the build), the programs, and the Python package.
set -euo pipefail
BUILD=$(readlink -f "${1:?usage: package_test.sh BUILD_DIR}")
WORK=$(mktemp -d /tmp/lanrpc-package.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; fail "cpack failed"; }
deb=$(ls "$WORK"/out/*.deb)
echo "== $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends
[ "$(dpkg-deb -f "$deb" Package)" = lanrpc ] || fail "package name"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "no dependency on Qt found by shlibdeps"
dpkg-deb -f "$deb" Depends | grep -q python3 || fail "no dependency on python3"

ROOT=$WORK/root
dpkg-deb -x "$deb" "$ROOT"
for file in usr/lib/liblanrpc.so.0 usr/lib/liblanrpc.so usr/include/lanrpc.h usr/lib/pkgconfig/lanrpc.pc \
            usr/lib/cmake/lanrpc/lanrpcConfig.cmake usr/lib/cmake/lanrpc/lanrpcTargets.cmake \
            usr/bin/reflasher usr/bin/unitsim usr/bin/unitsim-demo-firmware \
            usr/share/doc/lanrpc/README.md usr/share/lanrpc/demo/update_demo.sh; do
  [ -e "$ROOT/$file" ] || fail "/$file missing from the package"
done
[ -e "$ROOT/usr/lib/python3/dist-packages/lanrpc/__init__.py" ] || fail "the Python package is missing"
if [ -x "$BUILD/tools/lanrpc_cli/lanrpc" ]; then
  [ -x "$ROOT/usr/bin/lanrpc" ] || fail "the command-line tool is missing"
fi

# The library under its soname, the links pointing at the real file.
real=$(readlink -f "$ROOT/usr/lib/liblanrpc.so.0")
[ "$(dirname "$real")" = "$ROOT/usr/lib" ] || fail "liblanrpc.so.0 points outside the package"
soname=$(objdump -p "$real" | awk '/SONAME/ { print $2 }')
[ "$soname" = liblanrpc.so.0 ] || fail "soname is '$soname'"
[ "$(readlink "$ROOT/usr/lib/liblanrpc.so")" = liblanrpc.so.0 ] || fail "development link"
objdump -p "$ROOT/usr/bin/reflasher" | grep -q 'NEEDED.*libQt6Widgets' || fail "reflasher is not the Qt program"

# Nothing of the build is referred to.
if grep -rl --binary-files=without-match "$BUILD" "$ROOT" >/dev/null; then
  grep -rl --binary-files=without-match "$BUILD" "$ROOT" >&2
  fail "files refer to the build folder"
fi
grep -q '^prefix=${pcfiledir}/../..' "$ROOT/usr/lib/pkgconfig/lanrpc.pc" || fail "lanrpc.pc is not relocatable"
[ "$(PKG_CONFIG_PATH="$ROOT/usr/lib/pkgconfig" pkg-config --variable=includedir lanrpc)" = "$ROOT/usr/lib/pkgconfig/../../include" ] ||
  fail "lanrpc.pc does not lead to the header"
echo "package test passed"
