# Sourced by the demos: the factory network of namespaces, an operator
# namespace at 192.168.0.10 and a unit namespace at 192.168.0.254 joined by
# a veth pair. The caller removes both namespaces when it ends.

# make_factory_network OPS UNIT
make_factory_network() {
  local ops=$1 unit=$2
  ip netns add "$ops"
  ip netns add "$unit"
  ip -n "$ops" link set lo up
  ip -n "$unit" link set lo up
  ip -n "$ops" link add eth0 type veth peer name eth0 netns "$unit"
  ip -n "$ops" addr add 192.168.0.10/24 dev eth0
  ip -n "$unit" addr add 192.168.0.254/24 dev eth0
  ip -n "$ops" link set eth0 up
  ip -n "$unit" link set eth0 up
}

# find_programs DIR: UNITSIM, DEMO_FIRMWARE and REFLASHER from a build
# folder (DIR/unitsim/unitsim, ...) or an installed prefix (DIR/bin/unitsim,
# DIR/bin/unitsim-demo-firmware, DIR/bin/reflasher).
find_programs() {
  local dir=$1
  if [ -x "$dir/bin/unitsim" ]; then
    UNITSIM=$dir/bin/unitsim
    DEMO_FIRMWARE=$dir/bin/unitsim-demo-firmware
    REFLASHER=$dir/bin/reflasher
  else
    UNITSIM=$dir/unitsim/unitsim
    DEMO_FIRMWARE=$dir/unitsim/demo-firmware
    REFLASHER=$dir/reflasher/reflasher
  fi
}

# make_station_network STATION UNIT_PREFIX COUNT: a station namespace with
# the ports port1..portCOUNT, each 192.168.0.10/24, and the unit namespaces
# UNIT_PREFIX1..COUNT, each with eth0 at 192.168.0.254/24 at the other end
# of its port. Reverse-path filtering is loose in the station: the replies
# of every unit come from the one address whose route is the first port's.
make_station_network() {
  local station=$1 prefix=$2 count=$3 n
  ip netns add "$station"
  ip -n "$station" link set lo up
  ip netns exec "$station" sysctl -q -w net.ipv4.conf.all.rp_filter=2 net.ipv4.conf.default.rp_filter=2
  for n in $(seq "$count"); do
    ip netns add "$prefix$n"
    ip -n "$prefix$n" link set lo up
    ip -n "$station" link add "port$n" type veth peer name eth0 netns "$prefix$n"
    ip netns exec "$station" sysctl -q -w "net.ipv4.conf.port$n.rp_filter=2"
    ip -n "$station" addr add 192.168.0.10/24 dev "port$n"
    ip -n "$prefix$n" addr add 192.168.0.254/24 dev eth0
    ip -n "$station" link set "port$n" up
    ip -n "$prefix$n" link set eth0 up
  done
}
