/*
 * Creates and deletes named network namespaces by running the ip tool through runCommand, and
 * provides a sandbox that owns them. Each Netns opens /run/netns/NAME for a descriptor, which
 * setns and spawn use to place the calling thread or a child inside it. NetnsSandbox moves the
 * calling thread into its first namespace. Its destructor stops its processes, returns the thread
 * and only then deletes the namespaces.
 */
#include "netns.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {

// The pid plus this counter keeps names apart across test processes and across calls, giving names
// such as lrt-4242-0.
std::atomic<unsigned> namespaceCounter{0};

std::string uniqueName()
{
    return "lrt-" + std::to_string(::getpid()) + "-" + std::to_string(namespaceCounter++);
}

int ipCommand(std::vector<std::string> args)
{
    args.insert(args.begin(), "ip");
    std::string output;
    // A namespace descriptor of -1 runs ip in the current namespace.
    const int code = runCommand(args, 10s, -1, &output);
    if (code != 0) {
        std::string line;
        for (const auto &arg : args)
            line += arg + " ";
        // The whole command line and its captured output go into the test failure.
        ADD_FAILURE() << line << "failed (" << code << "): " << output;
    }
    return code;
}

} // namespace

Netns::Netns() : name_(uniqueName())
{
    if (ipCommand({"netns", "add", name_}) != 0) {
        error_ = "cannot create namespace " + name_;
        // With the name cleared, the destructor does not try to delete a namespace that was never
        // made.
        name_.clear();
        return;
    }
    const std::string path = "/run/netns/" + name_;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    if (ip({"link", "set", "lo", "up"}) != 0) {
        error_ = "cannot bring lo up in " + name_;
        ::close(fd_);
        fd_ = -1;
    }
}

Netns::~Netns()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!name_.empty())
        ipCommand({"netns", "delete", name_});
}

int Netns::ip(const std::vector<std::string> &args) const
{
    // With -n the command targets the namespace without the caller entering it.
    std::vector<std::string> full{"-n", name_};
    full.insert(full.end(), args.begin(), args.end());
    return ipCommand(full);
}

NetnsSandbox::NetnsSandbox()
{
    // setns moves only the calling thread, so the thread's own namespace is kept open here to
    // return to.
    originalNetns_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (originalNetns_ < 0) {
        error_ = std::string("cannot open the current namespace: ") + std::strerror(errno);
        ADD_FAILURE() << error_;
        return;
    }
    // This first namespace is the one primary() returns, because it sits at the front of
    // namespaces_.
    Netns &first = addNamespace();
    if (!first.ok()) {
        error_ = first.error();
        ADD_FAILURE() << error_;
        return;
    }
    if (::setns(first.fd(), CLONE_NEWNET) != 0) {
        error_ = "cannot enter " + first.name() + ": " + std::strerror(errno);
        ADD_FAILURE() << error_;
        return;
    }
    ok_ = true;
}

NetnsSandbox::~NetnsSandbox()
{
    processes_.clear(); // stops each
    if (originalNetns_ >= 0) {
        // The thread has to leave the primary namespace before namespaces_ is cleared and that
        // namespace is deleted.
        if (::setns(originalNetns_, CLONE_NEWNET) != 0)
            ADD_FAILURE() << "cannot return to the original namespace: " << std::strerror(errno);
        ::close(originalNetns_);
    }
    namespaces_.clear(); // deletes each
}

Netns &NetnsSandbox::addNamespace()
{
    // Each Netns lives behind a unique_ptr, so references already returned survive the vector
    // growing.
    namespaces_.push_back(std::make_unique<Netns>());
    return *namespaces_.back();
}

bool NetnsSandbox::addVeth(Netns &a, const std::string &cidrA, Netns &b, const std::string &cidrB, VethPair *names)
{
    // Interface names are per namespace and at most 15 characters.
    const int n = vethCount_++;
    // vethCount_ belongs to this sandbox, so the names are unique within it, for example lrt12a
    // and lrt12b.
    const VethPair pair{"lrt" + std::to_string(n) + "a", "lrt" + std::to_string(n) + "b"};
    // The peer end is created directly inside b through "netns b.name()".
    bool ok = a.ip({"link", "add", pair.nameA, "type", "veth", "peer", "name", pair.nameB, "netns", b.name()}) == 0;
    if (ok && !cidrA.empty())
        ok = a.ip({"addr", "add", cidrA, "dev", pair.nameA}) == 0;
    if (ok && !cidrB.empty())
        ok = b.ip({"addr", "add", cidrB, "dev", pair.nameB}) == 0;
    ok = ok && a.ip({"link", "set", pair.nameA, "up"}) == 0 && b.ip({"link", "set", pair.nameB, "up"}) == 0;
    if (ok && names)
        *names = pair;
    return ok;
}

Process &NetnsSandbox::start(const Netns &ns, const std::vector<std::string> &argv, bool captureStdout)
{
    // processes_ is a std::list, so the reference returned stays valid as more processes start.
    processes_.push_back(spawn(argv, SpawnOptions{ns.fd(), captureStdout}));
    if (!processes_.back().started())
        ADD_FAILURE() << "cannot start " << (argv.empty() ? std::string("(nothing)") : argv[0]);
    return processes_.back();
}

int NetnsSandbox::run(const Netns &ns, const std::vector<std::string> &argv, std::chrono::milliseconds timeout,
                      std::string *output)
{
    return runCommand(argv, timeout, ns.fd(), output);
}

} // namespace testsupport
