#!/usr/bin/env bash
# Wine prefixes for the Windows tests.
#
#   wine_prefix.sh template DIR   makes the template prefix DIR once (wineboot
#                                 inside a namespace of its own, so that
#                                 nothing it does reaches a network)
#   wine_prefix.sh copy DIR NEW   a prefix of one test's own, from the template
#   wine_prefix.sh forget DIR     removes the socket folder of DIR's ended
#                                 wineserver
#
# A copy links the template's files (most of a prefix is DLLs that nothing
# writes) and copies what Wine rewrites: the registry files.
set -euo pipefail

# Debian's Wine names the folder of a prefix's wineserver sockets
# (TMPDIR/wine-XXXXXX) in PREFIX/wineserver; once the server has ended, the
# folder is left empty.
remove_server_folder() {
  local prefix=$1 name
  [ -f "$prefix/wineserver" ] || return 0
  name=$(cat "$prefix/wineserver")
  if [[ "$name" =~ ^wine-[A-Za-z0-9]+$ ]]; then
    rm -rf "${TMPDIR:-/tmp}/$name"
  fi
  rm -f "$prefix/wineserver"
}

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
  trap "end_template_server '$dir' '$ns'" EXIT
  ip -n "$ns" link set lo up
  ip netns exec "$ns" env WINEPREFIX="$dir" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' \
    wineboot -i >"$dir.log" 2>&1
  ip netns exec "$ns" env WINEPREFIX="$dir" wineserver -w
  touch "$dir/.complete"
}

end_template_server() {
  local dir=$1 ns=$2
  if [ -f "$dir/wineserver" ]; then
    ip netns exec "$ns" env WINEPREFIX="$dir" wineserver -k 2>/dev/null || true
  fi
  remove_server_folder "$dir"
  ip netns del "$ns" 2>/dev/null || true
}

copy_prefix() {
  local template=$1 copy=$2
  [ -f "$template/.complete" ] || { echo "no template prefix at $template" >&2; exit 1; }
  rm -rf "$copy"
  cp -al "$template" "$copy"
  # A copy makes a server folder of its own.
  rm -f "$copy/wineserver"
  for file in "$template"/*.reg; do
    cp --remove-destination "$file" "$copy/$(basename "$file")"
  done
}

case "${1:-}" in
  template) make_template "$2" ;;
  copy) copy_prefix "$2" "$3" ;;
  forget) remove_server_folder "$2" ;;
  *) echo "usage: $0 template DIR | copy DIR NEW | forget DIR" >&2; exit 2 ;;
esac
