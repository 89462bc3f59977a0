// The configuration program's text settings: the call's layout, the
// refusals, and what reaches the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lanrpc.h"
#include "sim_unit.hpp"

namespace {

using testsupport::NetnsSandbox;
using testsupport::ReceivedRecord;
using testsupport::SimUnit;

// Members are built in declaration order, so the sandbox exists before the unit starts in it; the
// destructor body disconnects before the unit and then the sandbox are torn down.
struct ConfiguredUnit {
  NetnsSandbox net;
  SimUnit unit;
  explicit ConfiguredUnit(std::vector<std::string> args = {}) : unit(std::move(args)) {
    EXPECT_TRUE(unit.ready()) << unit.error();
    EXPECT_EQ(initEth488("127.0.0.1"), 1);
  }
  ~ConfiguredUnit() { disconnectEth488(); }
  // Comparing this count before and after a call shows whether that call sent anything on the
  // configuration channel.
  size_t configCalls() const { return unit.received("config").size(); }
  ReceivedRecord lastConfigCall() const { return unit.received("config").back(); }
};

TEST(TextSettings, RefusalsComeBeforeAnythingIsSent) {
  char text[64] = "keep";
  // With no connection yet, direction 2 gives 6 rather than 5, so the closed channel is checked
  // first.
  EXPECT_EQ(interface_name(2, text), 6);  // channel closed: tested before the direction
  ConfiguredUnit u;
  const size_t before = u.configCalls();
  const std::string tooLong(33, 'h');
  struct Case {
    const char *what;
    int32_t result;
  };
  // Each call runs once, here, while the array is built.
  const Case cases[] = {
      {"direction 2", interface_name(2, text)},
      {"direction -1", hostname(-1, text)},
      {"33-character name", hostname(1, const_cast<char *>(tooLong.c_str()))},
      {"no buffer", interface_name(0, nullptr)},
  };
  for (const Case &c : cases) EXPECT_EQ(c.result, 5) << c.what;
  // Every refusal returned 5 without sending a call or touching the buffer.
  EXPECT_EQ(u.configCalls(), before);
  EXPECT_STREQ(text, "keep");
}

TEST(TextSettings, WritesCarryTheTextAndReadsReturnIt) {
  ConfiguredUnit u;
  struct Case {
    std::string text;
    uint32_t mark;
  };
  // The second case uses the longest text the write accepts: 32 characters.
  for (const Case &c : {Case{"bench", 0x80000038}, Case{std::string(32, 'x'), 0x80000054}}) {
    std::string value = c.text;
    ASSERT_EQ(hostname(1, value.data()), 0);
    const ReceivedRecord record = u.lastConfigCall();
    EXPECT_EQ(record.word(0), c.mark);
    // The word at byte 44 equals the direction passed, the word at 48 the text's length, and the
    // text itself starts at byte 52.
    EXPECT_EQ(record.word(44), 1u);
    EXPECT_EQ(record.word(48), c.text.size());
    EXPECT_EQ(std::string(record.bytes.begin() + 52, record.bytes.begin() + 52 + c.text.size()), c.text);
    char back[40];
    // Filling with '#' makes the string check fail if the read leaves out the terminator.
    std::memset(back, '#', sizeof back);
    ASSERT_EQ(hostname(0, back), 0);
    EXPECT_EQ(u.lastConfigCall().word(0), 0x80000034u);  // a read sends no text
    EXPECT_STREQ(back, c.text.c_str());
  }
}

TEST(TextSettings, ReadCopiesAtMost32CharactersAndTheTerminator) {
  ConfiguredUnit u({"--hostname", std::string(40, 'n')});
  char back[48];
  std::memset(back, '#', sizeof back);
  ASSERT_EQ(hostname(0, back), 0);
  EXPECT_EQ(std::string(back), std::string(32, 'n'));
  // Of 40 characters, 32 and a terminator land in back[0..32].
  EXPECT_EQ(back[33], '#');  // nothing written past the terminator
}

TEST(TextSettings, FailedExchangeLeavesTheBufferAndGivesMinusOne) {
  for (const char *fault : {"close:config:1:2", "wrong-xid:config:1:2", "accept-status=2:config:1:2"}) {
    SCOPED_TRACE(fault);
    NetnsSandbox net;
    // The fault hits the interface-name read while the connection opens,
    // and the client's own read after it.
    SimUnit unit({"--fault", fault});
    ASSERT_TRUE(unit.ready()) << unit.error();
    initEth488("127.0.0.1");
    char text[33] = "keep";
    // If the fault made the connection fail, no read is tried; the buffer must still hold "keep".
    if (configSock != -1) {
      EXPECT_EQ(interface_name(0, text), -1);
    }
    EXPECT_STREQ(text, "keep");
    disconnectEth488();
  }
}

}  // namespace
