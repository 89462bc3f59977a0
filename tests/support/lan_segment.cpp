/*
 * Builds a bridged segment. The constructor makes a switch namespace holding bridge br0 and
 * attaches the sandbox's primary namespace to it. addUnit gives each unit a fresh namespace,
 * attached the same way with a /24 address, and starts a SimUnit there. Every failure goes through
 * fail(), which latches ok_ false and keeps the latest reason; once ok_ is false, addUnit refuses
 * new units.
 */
#include "lan_segment.hpp"

namespace testsupport {

LanSegment::LanSegment(NetnsSandbox &net, const std::string &operatorCidr)
    : net_(net), switch_(net.addNamespace())
{
    // The chain short-circuits, so br0 exists and is up before attach enslaves the operator's veth
    // end to it.
    ok_ = net_.ok() && switch_.ok() && switch_.ip({"link", "add", "br0", "type", "bridge"}) == 0 &&
          switch_.ip({"link", "set", "br0", "up"}) == 0 && attach(net_.primary(), operatorCidr);
    if (!ok_)
        error_ = "cannot build the network segment" + (net_.error().empty() ? "" : ": " + net_.error());
}

bool LanSegment::fail(const std::string &why)
{
    error_ = why;
    return ok_ = false;
}

bool LanSegment::attach(Netns &ns, const std::string &cidr)
{
    VethPair names;
    // The switch end gets no address; it only becomes a port of br0.
    return net_.addVeth(ns, cidr, switch_, "", &names) &&
           switch_.ip({"link", "set", names.nameB, "master", "br0"}) == 0;
}

SimUnit *LanSegment::addUnit(const std::string &address, std::vector<std::string> options)
{
    Netns &ns = net_.addNamespace();
    if (!ok_ || !ns.ok() || !attach(ns, address + "/24")) {
        fail("cannot add a unit at " + address + " to the segment");
        return nullptr;
    }
    // Moving Unit elements when the vector grows leaves each SimUnit where it is, so pointers
    // handed out earlier stay valid.
    units_.push_back(Unit{&ns, address, nullptr});
    return start(units_.back(), std::move(options));
}

SimUnit *LanSegment::restartUnit(size_t index, std::vector<std::string> options)
{
    if (index >= units_.size()) {
        fail("no unit " + std::to_string(index) + " to restart");
        return nullptr;
    }
    Unit &unit = units_[index];
    unit.sim.reset(); // stopped before the new one binds its ports
    return start(unit, std::move(options));
}

SimUnit *LanSegment::start(Unit &unit, std::vector<std::string> options)
{
    // The unit's address goes first, ahead of the caller's options.
    options.insert(options.begin(), {"--listen", unit.address});
    unit.sim = std::make_unique<SimUnit>(options, unit.ns);
    if (!unit.sim->ready()) {
        fail(unit.sim->error());
        return nullptr;
    }
    return unit.sim.get();
}

} // namespace testsupport
