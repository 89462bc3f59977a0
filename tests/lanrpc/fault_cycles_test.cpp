// Hundreds of open / fault / close cycles over every fault the simulated
// unit offers: the connection always comes back, and not one descriptor is
// left behind.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "lanrpc.h"
#include "sim_unit.hpp"

namespace {

using testsupport::NetnsSandbox;
using testsupport::SimUnit;

size_t openDescriptors() {
  size_t count = 0;
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

TEST(FaultCycles, EveryFaultKindLeavesNoDescriptorBehind) {
  const std::vector<std::string> kinds = {
      "silence", "close-after-mark", "wrong-xid", "accept-status=1", "oversized", "fragmented",
      "close",   "status=7",         "twice",     "next-xid",        "cut=2",     "stop-reading",
  };
  constexpr int kCyclesPerKind = 25;
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  setReplyTimeout(100);
  for (const std::string &kind : kinds) {
    SCOPED_TRACE(kind);
    // Every host-name call of this unit meets the fault.
    SimUnit unit({"--fault", kind + ":config:7"});
    ASSERT_TRUE(unit.ready()) << unit.error();
    const size_t before = openDescriptors();
    for (int cycle = 0; cycle < kCyclesPerKind; ++cycle) {
      int32_t lid = 0;
      ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &lid), 0) << "cycle " << cycle;
      if (cycle % 2 == 0) {
        const int32_t intr = create_intr_chan();  // 29: still set up on a connection that survived
        EXPECT_TRUE(intr == 0 || intr == 29) << "cycle " << cycle << ": " << intr;
      }
      char name[33];
      hostname(0, name);
      // Closed by the caller now and then; otherwise the next link finds
      // the connection as the fault left it.
      if (cycle % 3 == 0) disconnectEth488();
    }
    disconnectEth488();
    EXPECT_EQ(openDescriptors(), before);
  }
}

}  // namespace
