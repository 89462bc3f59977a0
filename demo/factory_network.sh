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
