// The simulated unit's text commands as the library carries them: identity,
// calibration lock, user identity, saving, and errors counted for what it
// cannot do.
#include <gtest/gtest.h>

#include <string>

#include "linked_unit.hpp"

namespace {

using testlink::command;
using testlink::LinkedUnit;

// Returns only the count that errorLogger reports and ignores the values it fills in. Starting the
// count at -1 means a call that never writes it is told apart from zero errors. Each later test
// expects the count to add up over the test rather than be cleared when it is read.
int32_t errorCount() {
  int32_t count = -1;
  int32_t values[270];
  EXPECT_EQ(errorLogger(&count, values), 0);
  return count;
}

// device_read stops at the terminating character '\n' and keeps it, so the raw identity ends in a
// line feed. The command helper's answers below are compared without one.
TEST(UnitCommands, IdentityAndLockQueriesAnswerWithALineFeed) {
  LinkedUnit u({"--serial", "987654", "--fw-date", "18.06.18", "--revision", "02.07"});
  ASSERT_TRUE(u.ready());
  ASSERT_EQ(device_write(u.lid(), LANRPC_FLAG_END, "DIAG:IDN?\n"), 0);
  char buffer[128];
  int32_t count = sizeof buffer;
  ASSERT_EQ(device_read(u.lid(), LANRPC_FLAG_TERMCHRSET, buffer, &count, '\n'), 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(count)), "ARX Electronics,6240, 987654,02.07 Ver 18.06.18\n");

  EXPECT_EQ(command(u.lid(), "CAL:LOCK?"), "1");
  // rfind with position 0 only tests that the calibration identity begins with "Manufacturer".
  EXPECT_EQ(command(u.lid(), "CAL:IDN?").rfind("Manufacturer", 0), 0u);
  EXPECT_EQ(errorCount(), 0);
}

// The unit starts locked, so each write is refused and counted, and the identity keeps serial
// 123456 and revision 01.09. Once unlocked, the same four lines take effect without adding errors.
TEST(UnitCommands, CalibrationLockGuardsIdentityWrites) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  const char *writes[] = {"DIAG:REV 01.10", "DIAG:SN 222333", "CAL:IDN My bench unit, rack 4", "CAL:DATE 24.05.01"};
  for (const char *line : writes) command(u.lid(), line);
  EXPECT_EQ(errorCount(), 4);  // each refused while locked
  EXPECT_EQ(command(u.lid(), "DIAG:IDN?"), "ARX Electronics,6240, 123456,01.09 Ver 17.11.02");

  command(u.lid(), "CAL:LOCK 0");
  EXPECT_EQ(command(u.lid(), "CAL:LOCK?"), "0");
  for (const char *line : writes) command(u.lid(), line);
  EXPECT_EQ(errorCount(), 4);  // nothing new
  EXPECT_EQ(command(u.lid(), "DIAG:IDN?"), "ARX Electronics,6240, 222333,01.10 Ver 17.11.02");
  EXPECT_EQ(command(u.lid(), "CAL:IDN?"), "My bench unit, rack 4");
  EXPECT_EQ(command(u.lid(), "CAL:DATE?"), "24.05.01");
}

TEST(UnitCommands, UnknownCommandsAndBadValuesAreLoggedAndReported) {
  LinkedUnit u({"--cal-lock", "0"});
  ASSERT_TRUE(u.ready());
  struct Case {
    const char *line;
    const char *error;
  };
  // "DIAG:SN 12,456" and a revision with a third group are both refused as out of range rather
  // than as bad headers.
  const Case cases[] = {
      {"DIAG:FOO", "-113,\"Undefined header\""},      {"CAL:LOCK 2", "-222,\"Data out of range\""},
      {"*SAV 1", "-222,\"Data out of range\""},        {"DIAG:SN 12,456", "-222,\"Data out of range\""},
      {"DIAG:REV 01.10.123", "-222,\"Data out of range\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    command(u.lid(), c.line);
    int16_t status = 0;
    ASSERT_EQ(device_readstb(u.lid(), &status), 0);
    // Bit 0x04 of the status byte is expected to be set while an error waits to be read.
    EXPECT_EQ(status & 0x04, 0x04);
    EXPECT_EQ(command(u.lid(), "SYST:ERR?"), c.error);
  }
  // Each SYST:ERR? above took its own error out, so the queue is empty after the loop.
  EXPECT_EQ(command(u.lid(), "SYST:ERR?"), "0,\"No error\"");
}

// Only the *SAV 0 state survives reload_config, so serial 999999 is lost and 111111 comes back.
TEST(UnitCommands, UnsavedChangesAreLostAndSavedOnesKeptByReload) {
  LinkedUnit u({"--cal-lock", "0"});
  ASSERT_TRUE(u.ready());
  command(u.lid(), "DIAG:SN 111111");
  command(u.lid(), "*SAV 0");
  command(u.lid(), "DIAG:SN 999999");
  ASSERT_EQ(reload_config(), 0);
  EXPECT_EQ(command(u.lid(), "DIAG:IDN?"), "ARX Electronics,6240, 111111,01.09 Ver 17.11.02");

  int32_t address = 9;
  // The address is handed over as 9 with mode 1. After reload_factory, a call with mode 0 yields
  // 0, yet the saved serial stays.
  ASSERT_EQ(gpib_address(1, &address), 0);
  ASSERT_EQ(reload_factory(), 0);
  ASSERT_EQ(gpib_address(0, &address), 0);
  EXPECT_EQ(address, 0);
  EXPECT_EQ(command(u.lid(), "DIAG:IDN?"), "ARX Electronics,6240, 111111,01.09 Ver 17.11.02");
}

}  // namespace
