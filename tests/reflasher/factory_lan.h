// The unit's factory network, built of namespaces: a bridge segment that the
// test's own thread joins as the operator (192.168.0.10/24) and that each
// simulated unit joins from a namespace of its own. Broadcasts and traffic
// to 192.168.0.x stay inside; everything is deleted when the object goes.
#pragma once

#include "netns.hpp"
#include "sim_unit.hpp"

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

class FactoryLan {
public:
    FactoryLan() : switch_(net_.addNamespace())
    {
        ok_ = net_.ok() && switch_.ok() && switch_.ip({"link", "add", "br0", "type", "bridge"}) == 0 &&
              switch_.ip({"link", "set", "br0", "up"}) == 0 && attach(net_.primary(), "192.168.0.10/24");
        if (!ok_)
            error_ = "cannot build the factory network: " + net_.error();
    }

    // A unit serving at `address` with unitsim's `options`; false (see
    // error()) when it could not be started.
    bool addUnit(const std::string &address, std::vector<std::string> options = {})
    {
        testsupport::Netns &ns = net_.addNamespace();
        if (!ok_ || !ns.ok() || !attach(ns, address + "/24")) {
            error_ = "cannot add a unit namespace";
            return ok_ = false;
        }
        options.insert(options.begin(), {"--listen", address});
        units_.push_back(std::make_unique<testsupport::SimUnit>(options, &ns));
        if (!units_.back()->ready()) {
            error_ = units_.back()->error();
            return ok_ = false;
        }
        return true;
    }

    bool ok() const { return ok_; }
    QByteArray error() const { return QByteArray::fromStdString(error_); }

private:
    bool attach(testsupport::Netns &ns, const std::string &cidr)
    {
        testsupport::VethPair names;
        return net_.addVeth(ns, cidr, switch_, "", &names) &&
               switch_.ip({"link", "set", names.nameB, "master", "br0"}) == 0;
    }

    testsupport::NetnsSandbox net_; // the test's thread is in its primary namespace
    testsupport::Netns &switch_;
    std::vector<std::unique_ptr<testsupport::SimUnit>> units_;
    std::string error_;
    bool ok_ = false;
};
