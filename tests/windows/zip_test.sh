#!/usr/bin/env bash
# The Windows zip as a user gets it: it holds the DLL, its import library,
# the .def, the header, the tool and the README, in one folder; a program
# built from the zip's header and import library alone links and imports
# the decorated names from lanrpc.dll.
#
#   zip_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
cmake --build "$build" --target windows_zip >/dev/null
zip=$(ls "$build"/package/lanrpc-*-win32.zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
folder=$(ls -d "$work"/lanrpc-*-win32)
status=0
for file in lanrpc.dll liblanrpc.dll.a lanrpc.def lanrpc.h lanrpc.exe README-windows.txt; do
  [ -s "$folder/$file" ] || { echo "the zip lacks $file"; status=1; }
done
i686-w64-mingw32-gcc-posix -std=c11 -o "$work/hello.exe" "$source/examples/hello_gateway.c" \
  -I"$folder" -L"$folder" -llanrpc
imports=$(i686-w64-mingw32-objdump -p "$work/hello.exe" | sed -n '/DLL Name: lanrpc.dll/,/^$/p')
for name in _create_link@20 _disconnectEth488@0; do
  grep -q -- " $name\$" <<<"$imports" || { echo "hello.exe does not import $name from lanrpc.dll"; status=1; }
done
exit $status
