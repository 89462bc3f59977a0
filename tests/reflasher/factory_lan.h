// The unit's factory network, built of namespaces: a segment that the test's
// own thread joins as the operator (192.168.0.10/24) and that each simulated
// unit joins from a namespace of its own. Broadcasts and traffic to
// 192.168.0.x stay inside; everything is deleted when the object goes.
#pragma once

#include "lan_segment.hpp"
#include "netns.hpp"

#include <QByteArray>

#include <string>
#include <vector>

class FactoryLan {
public:
    bool ok() const { return net_.ok() && segment_.ok(); }
    QByteArray error() const { return QByteArray::fromStdString(net_.ok() ? segment_.error() : net_.error()); }

    // A unit serving at `address` with unitsim's `options`; false (see
    // error()) when it could not be started.
    bool addUnit(const std::string &address, std::vector<std::string> options = {})
    {
        return segment_.addUnit(address, std::move(options)) != nullptr;
    }
    // The unit added `index`-th, started again with `options` (a fresh unit
    // in the same namespace and at the same address).
    bool restartUnit(size_t index, std::vector<std::string> options = {})
    {
        return segment_.restartUnit(index, std::move(options)) != nullptr;
    }

private:
    testsupport::NetnsSandbox net_; // the test's thread is in its primary namespace
    testsupport::LanSegment segment_{net_, "192.168.0.10/24"};
};
