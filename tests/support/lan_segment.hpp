// One network segment built of namespaces: a bridge in a namespace of its
// own that the operator (the sandbox's primary namespace, the test's thread)
// and each simulated unit (one namespace per unit) join by veth pairs.
// Broadcasts and traffic to the segment's addresses stay inside.
//
//   NetnsSandbox net;
//   LanSegment lan(net, "192.168.0.10/24");
//   SimUnit *unit = lan.addUnit("192.168.0.254", {"--cal-lock", "0"});
//   ASSERT_TRUE(unit) << lan.error();
#pragma once

#include "netns.hpp"
#include "sim_unit.hpp"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class LanSegment {
public:
    // The operator joins with `operatorCidr` ("10.77.0.1/24").
    LanSegment(NetnsSandbox &net, const std::string &operatorCidr);

    // False once anything failed (see error()).
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }

    // A unit in a namespace of its own on this segment, serving at `address`
    // with unitsim's `options`; null (see error()) when it did not start.
    SimUnit *addUnit(const std::string &address, std::vector<std::string> options = {});
    // Stops unit `index` (in the order added) and starts it again in its
    // namespace, at its address, with `options`; null when it did not start.
    SimUnit *restartUnit(size_t index, std::vector<std::string> options = {});

private:
    struct Unit {
        Netns *ns;
        std::string address;
        std::unique_ptr<SimUnit> sim;
    };

    bool attach(Netns &ns, const std::string &cidr);
    SimUnit *start(Unit &unit, std::vector<std::string> options);
    bool fail(const std::string &why);

    NetnsSandbox &net_;
    Netns &switch_;
    std::vector<Unit> units_;
    std::string error_;
    bool ok_ = false;
};

} // namespace testsupport
