#!/usr/bin/env bash
# Wine prefixes for the Windows tests.
#
#   wine_prefix.sh template DIR   makes the template prefix DIR once (wineboot
#                                 inside a namespace of its own, so that
#                                 nothing it does reaches a network)
#   wine_prefix.sh copy DIR NEW   a prefix of one test's own, from the template
#
# A copy links the template's files (most of a prefix is DLLs that nothing
# writes) and copies what Wine rewrites: the registry files.
set -euo pipefail

make_template() {
  local dir=$1
  [ -f "$dir/.complete" ] && return 0
  mkdir -p "$(dirname "$dir")"
  exec 9>"$dir.lock"
  flock 9
  [ -f "$dir/.complete" ] && return 0
  rm -rf "$dir"
  local ns="lrt-$$-prefix"
  ip netns add "$ns"
  # shellcheck disable=SC2064
  trap "WINEPREFIX='$dir' ip netns exec '$ns' wineserver -k 2>/dev/null || true; ip netns del '$ns' 2>/dev/null || true" EXIT
  ip -n "$ns" link set lo up
  ip netns exec "$ns" env WINEPREFIX="$dir" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' \
    wineboot -i >"$dir.log" 2>&1
  ip netns exec "$ns" env WINEPREFIX="$dir" wineserver -w
  touch "$dir/.complete"
}

copy_prefix() {
  local template=$1 copy=$2
  [ -f "$template/.complete" ] || { echo "no template prefix at $template" >&2; exit 1; }
  rm -rf "$copy"
  cp -al "$template" "$copy"
  # Debian's Wine keeps the name of the prefix's server folder here; a copy
  # makes its own.
  rm -f "$copy/wineserver"
  for file in "$template"/*.reg; do
    cp --remove-destination "$file" "$copy/$(basename "$file")"
  done
}

case "${1:-}" in
  template) make_template "$2" ;;
  copy) copy_prefix "$2" "$3" ;;
  *) echo "usage: $0 template DIR | copy DIR NEW" >&2; exit 2 ;;
esac
