#!/usr/bin/env bash
# lanrpc.dll exports exactly what lanrpc.h declares, each function under its
# decorated stdcall name (_name@bytes) and each channel variable under its
# plain name: nothing missing, nothing extra. The decorations expected are
# the cross compiler's own: a file that takes the address of every
# declaration is compiled against the header, and the import symbols it
# needs (__imp__create_link@20, __imp__rpcSock) give the names.
# It also checks that the DLL needs only system DLLs.
#
#   export_table_test.sh DLL HEADER [TOOL_PREFIX]
set -euo pipefail
dll=$1 header=$2 prefix=${3:-i686-w64-mingw32}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

functions=$(grep -oE 'LANRPC_CALL[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' "$header" |
  sed -E 's/^LANRPC_CALL[[:space:]]+//; s/[[:space:]]*\($//')
variables=$(grep -oE 'LANRPC_API[[:space:]]+extern[[:space:]]+[A-Za-z0-9_]+[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*;' "$header" |
  sed -E 's/[[:space:]]*;$//; s/.*[[:space:]]//')
[ -n "$functions" ] && [ -n "$variables" ] || { echo "no declarations found in $header"; exit 1; }

{
  echo '#include "lanrpc.h"'
  echo 'void take(const void **taken) {'
  for name in $functions $variables; do echo "  *taken++ = (const void *)&$name;"; done
  echo '}'
} >"$work/taken.c"
"$prefix-gcc-posix" -c -I"$(dirname "$header")" "$work/taken.c" -o "$work/taken.o"
# __imp__name@N is the function _name@N; __imp__name a variable exported as name.
"$prefix-nm" -u "$work/taken.o" | awk '{print $NF}' | sed -nE 's/^__imp_//p' |
  sed -E '/@[0-9]+$/!s/^_//' | sort >"$work/declared"

"$prefix-objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -nE 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+//p' | sort >"$work/exported"

status=0
if ! cmp -s "$work/declared" "$work/exported"; then
  echo "declared in the header but not exported:"
  comm -23 "$work/declared" "$work/exported" | sed 's/^/  /'
  echo "exported but not declared in the header:"
  comm -13 "$work/declared" "$work/exported" | sed 's/^/  /'
  status=1
fi
[ "$(wc -l <"$work/declared")" -gt 0 ] || status=1
# Spot checks of the decoration itself, whatever the header says.
for name in _create_link@20 _flash_file@8 _reboot@0 _lanrpc_read@32 rpcSock coreSock abortSock configSock; do
  grep -qx -- "$name" "$work/exported" || { echo "missing export $name"; status=1; }
done

# Run-time needs: system DLLs only (the compiler's libraries are linked in).
needed=$("$prefix-objdump" -p "$dll" | sed -nE 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr '[:upper:]' '[:lower:]' | sort -u)
for module in $needed; do
  case "$module" in
    kernel32.dll | ws2_32.dll | iphlpapi.dll | msvcrt.dll | api-ms-win-crt-*.dll | ucrtbase.dll | advapi32.dll | user32.dll) ;;
    *) echo "needs a DLL that is not the system's: $module"; status=1 ;;
  esac
done

[ $status -eq 0 ] && echo "$(wc -l <"$work/exported") exports, as declared; needs only: $(echo $needed)"
exit $status
