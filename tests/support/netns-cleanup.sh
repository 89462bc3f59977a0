#!/bin/sh
# Deletes the network namespaces (lrt-<pid>-<n>, lrdemo-<pid>-...) that tests
# and demos left behind when they were killed before they could clean up,
# and their files under /etc/netns (an empty /etc/netns goes too). A
# namespace whose process is still alive is kept, unless --all is given.
# Processes still inside a namespace that is deleted are killed first.
all=0
[ "${1:-}" = "--all" ] && all=1
command -v ip >/dev/null 2>&1 || exit 0
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^lr(t|demo)-'); do
    owner=$(echo "$ns" | cut -d- -f2)
    if [ "$all" -eq 0 ] && [ -n "$owner" ] && [ -d "/proc/$owner" ]; then
        continue
    fi
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
        kill -KILL "$pid" 2>/dev/null
    done
    ip netns delete "$ns" 2>/dev/null || echo "netns-cleanup: cannot delete $ns" >&2
done
# Per-namespace files (/etc/netns/NAME/hosts) a killed test left behind.
for dir in /etc/netns/lrt-* /etc/netns/lrdemo-*; do
    [ -d "$dir" ] || continue
    ns=$(basename "$dir")
    owner=$(echo "$ns" | cut -d- -f2)
    if [ "$all" -eq 0 ] && [ -n "$owner" ] && [ -d "/proc/$owner" ]; then
        continue
    fi
    rm -rf "$dir"
done
rmdir /etc/netns 2>/dev/null
exit 0
