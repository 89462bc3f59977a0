// The address the unit is told to connect back to for the interrupt
// channel, on a host whose own name resolves to a loopback address, as the
// hosts file of a typical Linux installation has it ("127.0.1.1 <name>").
// The client runs as a process of its own under `ip netns exec`, which
// mounts the namespace's hosts file over /etc/hosts, with a host name of its
// own; the unit is across a veth pair, in a namespace of its own, where a
// loopback address is its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "netns.hpp"
#include "process.hpp"
#include "sim_unit.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;
using namespace std::chrono_literals;

constexpr uint32_t kCreateIntrChan = 25;
constexpr char kClientCidr[] = "10.77.0.1/24";
constexpr char kClientAddress[] = "10.77.0.1";
constexpr char kUnitCidr[] = "10.77.0.2/24";
constexpr char kUnitAddress[] = "10.77.0.2";
constexpr char kHostName[] = "bench-pc";
constexpr char kHandle[] = "bench-7";

// A hosts file that `ip netns exec NAME` puts in place of /etc/hosts:
// /etc/netns/NAME/hosts. Removed with its directory when the object goes,
// and /etc/netns too if this made it and nothing else is in it.
class NetnsHostsFile {
 public:
  NetnsHostsFile(const std::string &netns, const std::string &text) {
    std::error_code error;
    madeRoot_ = fs::create_directory(kRoot, error);
    if (!error) {
      dir_ = fs::path(kRoot) / netns;
      fs::create_directories(dir_, error);
    }
    if (error) {
      ADD_FAILURE() << "cannot make " << (dir_.empty() ? fs::path(kRoot) : dir_) << ": " << error.message();
      return;
    }
    std::ofstream out(dir_ / "hosts", std::ios::trunc);
    out << text;
    out.close();
    ok_ = static_cast<bool>(out);
    if (!ok_) ADD_FAILURE() << "cannot write " << dir_ / "hosts";
  }
  ~NetnsHostsFile() {
    std::error_code error;
    if (!dir_.empty() && fs::remove_all(dir_, error) == static_cast<std::uintmax_t>(-1))
      ADD_FAILURE() << "cannot remove " << dir_ << ": " << error.message();
    if (madeRoot_) fs::remove(kRoot, error);  // fails, harmlessly, when not empty
  }
  NetnsHostsFile(const NetnsHostsFile &) = delete;
  NetnsHostsFile &operator=(const NetnsHostsFile &) = delete;

  bool ok() const { return ok_; }

 private:
  static constexpr char kRoot[] = "/etc/netns";
  fs::path dir_;
  bool madeRoot_ = false;
  bool ok_ = false;
};

// Runs the client in `netns` (its hosts file in place) under the host name
// kHostName; its exit code, its output in `output`.
int runClient(const std::string &netns, std::string &output) {
  return testsupport::runCommand({"ip", "netns", "exec", netns, "unshare", "--uts", "sh", "-c",
                                  "hostname \"$0\" && exec \"$@\"", kHostName, SRQ_CLIENT_PATH, kUnitAddress,
                                  kHandle, "2000"},
                                 6s, -1, &output);
}

// The address of every create_intr_chan call the unit received, in order,
// dotted.
std::vector<std::string> offeredAddresses(const SimUnit &unit) {
  std::vector<std::string> addresses;
  for (const auto &record : unit.received("core")) {
    if (record.procedure() != kCreateIntrChan) continue;
    const uint32_t word = record.word(44);
    addresses.push_back(std::to_string(word >> 24) + "." + std::to_string((word >> 16) & 0xFF) + "." +
                        std::to_string((word >> 8) & 0xFF) + "." + std::to_string(word & 0xFF));
  }
  return addresses;
}

TEST(IntrAddress, TheCoreChannelsOwnEndIsOfferedFirstThenTheHostNames) {
  struct Case {
    const char *name;
    const char *ownNameAt;  // the host name's address in the hosts file
    std::vector<std::string> unitOptions;
    std::vector<std::string> offered;
    int32_t setUp;  // create_intr_chan's result: the last offer's
  };
  // The unit turns the first offer away (a rejected reply, 4); an offer of
  // a loopback address it cannot connect back to (in its own namespace)
  // gives the unit's I/O error, 17.
  const std::vector<std::string> turnFirstDown{"--fault", "accept-status=1:core:25:1"};
  const Case cases[] = {
      {"host name at 127.0.1.1", "127.0.1.1", {}, {kClientAddress}, 0},
      {"host name at 127.0.0.1", "127.0.0.1", {}, {kClientAddress}, 0},
      {"first offer turned down: the host name's address follows", "127.0.1.1", turnFirstDown,
       {kClientAddress, "127.0.1.1"}, 17},
      {"first offer turned down: the host name's address is the same, not offered again", kClientAddress,
       turnFirstDown, {kClientAddress}, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    auto &unitNs = net.addNamespace();
    ASSERT_TRUE(unitNs.ok()) << unitNs.error();
    ASSERT_TRUE(net.addVeth(net.primary(), kClientCidr, unitNs, kUnitCidr));
    std::vector<std::string> options{"--listen", kUnitAddress, "--srq-on-enable"};
    options.insert(options.end(), c.unitOptions.begin(), c.unitOptions.end());
    SimUnit unit(options, &unitNs);
    ASSERT_TRUE(unit.ready()) << unit.error();
    NetnsHostsFile hosts(net.primary().name(),
                         std::string("127.0.0.1 localhost\n") + c.ownNameAt + " " + kHostName + "\n");
    ASSERT_TRUE(hosts.ok());

    std::string output;
    const int code = runClient(net.primary().name(), output);
    SCOPED_TRACE("the client printed:\n" + output);
    EXPECT_NE(output.find("link 0\n"), std::string::npos);
    EXPECT_NE(output.find("intr " + std::to_string(c.setUp) + "\n"), std::string::npos);
    EXPECT_EQ(offeredAddresses(unit), c.offered);
    if (c.setUp == 0) {
      EXPECT_NE(output.find("srq 7 " + std::string(kHandle) + "\n"), std::string::npos);
      EXPECT_EQ(code, 0) << "the request came";
    } else {
      EXPECT_EQ(output.find("srq"), std::string::npos);
      EXPECT_EQ(code, 1) << "a step failed";
    }
  }
}

}  // namespace
