// Network namespaces for tests. Every address a test uses (loopback, the
// unit's factory network, broadcasts) lives inside namespaces the test made
// itself and deletes again, so nothing leaves the machine.
#pragma once

#include "process.hpp"

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// One named namespace ("lrt-<pid>-<n>") with its loopback up; deleted when
// the object goes. A namespace holds a descriptor of itself for setns().
class Netns {
public:
    Netns();
    ~Netns();
    Netns(const Netns &) = delete;
    Netns &operator=(const Netns &) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string &error() const { return error_; }
    const std::string &name() const { return name_; }
    int fd() const { return fd_; }

    // Runs `ip ARGS...` against this namespace (ip -n NAME ARGS...); the exit code.
    int ip(const std::vector<std::string> &args) const;

private:
    std::string name_;
    std::string error_;
    int fd_ = -1;
};

// The two ends of a veth pair, one in each namespace.
struct VethPair {
    std::string nameA; // interface name in the first namespace
    std::string nameB; // interface name in the second namespace
};

// A test's network world. The constructor creates a first namespace and
// moves the calling thread into it (a test talks to 127.0.0.1 there without
// colliding with anything); more namespaces and veth links between them can
// be added to build a topology. The destructor stops every process it
// started, moves the thread back and deletes all the namespaces, in that
// order, also when the test failed.
//
//   NetnsSandbox net;                          // thread now in net.primary()
//   Netns &unit = net.addNamespace();
//   net.addVeth(net.primary(), "192.168.0.10/24", unit, "192.168.0.254/24");
//   Process &p = net.start(unit, {"some-program", "--flag"});
class NetnsSandbox {
public:
    NetnsSandbox();
    ~NetnsSandbox();
    NetnsSandbox(const NetnsSandbox &) = delete;
    NetnsSandbox &operator=(const NetnsSandbox &) = delete;

    // False (with a reason) if the namespace could not be made or entered;
    // the constructor has already reported that as a test failure.
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }

    Netns &primary() { return *namespaces_.front(); }
    // A further namespace, loopback up, not entered. Check ok() on it.
    Netns &addNamespace();
    // A veth pair from `a` to `b`, each end given an address in CIDR form
    // ("192.168.0.10/24", empty for none) and brought up. Returns false on
    // failure (reported as a test failure too).
    bool addVeth(Netns &a, const std::string &cidrA, Netns &b, const std::string &cidrB,
                 VethPair *names = nullptr);

    // Starts a process in `ns`; it is stopped when the sandbox goes (or
    // earlier with Process::stop). Check started() on the result.
    Process &start(const Netns &ns, const std::vector<std::string> &argv, bool captureStdout = false);
    // Runs a command in `ns` to its end; its exit code (-1: failed or timed out).
    int run(const Netns &ns, const std::vector<std::string> &argv, std::chrono::milliseconds timeout = 10s,
            std::string *output = nullptr);

private:
    bool ok_ = false;
    std::string error_;
    int originalNetns_ = -1;
    int vethCount_ = 0;
    std::vector<std::unique_ptr<Netns>> namespaces_;
    std::list<Process> processes_;
};

} // namespace testsupport
