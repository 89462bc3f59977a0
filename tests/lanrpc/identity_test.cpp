// Maintenance and identity operations of the configuration program against
// the simulated unit: fields as the unit received them, what is copied back
// on success, on a unit's refusal and on a failed exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "linked_unit.hpp"

namespace {

using testlink::Bytes;
using testlink::LinkedUnit;

constexpr char kIdentity[] = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02";

TEST(Identity, RevisionWriteSendsAtMostSevenCharactersAndANul) {
  // Writes here must be accepted by the unit. The serial test below is started without this
  // option, and its write is refused with 2.
  LinkedUnit u({"--cal-lock", "0"});
  ASSERT_TRUE(u.ready());
  struct Case {
    const char *written;
    const char *field;
  };
  // The second case shows the truncation: nine characters go in, and the field holds the first
  // seven and a NUL. std::string(c.field, 8) keeps the embedded NULs, so all eight bytes are
  // compared.
  for (const Case c : {Case{"01.10", "01.10\0\0\0"}, Case{"123456789", "1234567\0"}}) {
    SCOPED_TRACE(c.written);
    char text[32];
    std::strcpy(text, c.written);
    ASSERT_EQ(fw_revision(1, text), 0);
    const auto record = u.last("config");
    // The mark is the same in both cases because the revision field is always padded or cut to
    // eight bytes.
    EXPECT_EQ(record.word(0), 0x80000038u);
    EXPECT_EQ(testlink::argumentsOf(record), Bytes().words({1, 8}).text(std::string(c.field, 8)).bytes());
    // std::string(c.field) stops at the first NUL, so the caller's text must read "01.10" or
    // "1234567", as copied back from the reply.
    EXPECT_STREQ(text, std::string(c.field).c_str());  // the unit reports what it now holds
  }
  char read[32];
  // Filling with 'x' means the check below passes only if a terminator was copied into byte seven.
  std::memset(read, 'x', sizeof read);
  ASSERT_EQ(fw_revision(0, read), 0);
  // A read still sends the eight-byte field, here all zero, so its argument block is as long as a
  // write's.
  EXPECT_EQ(testlink::argumentsOf(u.last("config")), Bytes().words({0, 8, 0, 0}).bytes());
  EXPECT_STREQ(read, "1234567");
}

TEST(Identity, MacAddressDigitsGoOutAsSixBytesAndComeBackUppercase) {
  LinkedUnit u({"--cal-lock", "0"});
  ASSERT_TRUE(u.ready());
  struct Case {
    const char *text;
    int32_t direction;
    std::vector<uint8_t> sent;
    const char *after;
  };
  // Each hex pair becomes one byte and any non-hex character counts as a zero digit.
  // "02G0-1ABCDEF" reads as 0,2,0,0,0,1,A,B,C,D,E,F and gives 02 00 01 AB CD EF. A read (direction
  // 0) still packs the text, but the unit answers with what it holds, uppercase.
  const Case cases[] = {
      {"000a1b2c3d4e", 1, {0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0, 0}, "000A1B2C3D4E"},
      {"            ", 0, {0, 0, 0, 0, 0, 0, 0, 0}, "000A1B2C3D4E"},
      {"02G0-1ABCDEF", 1, {0x02, 0x00, 0x01, 0xAB, 0xCD, 0xEF, 0, 0}, "020001ABCDEF"},
      {"0a", 0, {0x0A, 0, 0, 0, 0, 0, 0, 0}, "020001ABCDEF"},  // the text ends at its terminator
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char text[16] = {};
    std::strcpy(text, c.text);
    ASSERT_EQ(mac_address(c.direction, text), 0);
    const auto record = u.last("config");
    EXPECT_EQ(record.word(0), 0x80000038u);
    auto expected = Bytes().words({static_cast<uint32_t>(c.direction), 8});
    // raw appends each byte unpadded, so the eight bytes follow the two words directly.
    for (uint8_t b : c.sent) expected.raw({b});
    EXPECT_EQ(testlink::argumentsOf(record), expected.bytes());
    EXPECT_STREQ(text, c.after);
  }
}

TEST(Identity, IdentificationErrorLogAndSerialNumber) {
  LinkedUnit u({"--serial", "654321"});
  ASSERT_TRUE(u.ready());
  char idn[1100];
  std::memset(idn, 'x', sizeof idn);
  // The 'x' fill proves the reply's terminator was copied; --serial changes the third field of the
  // identity.
  ASSERT_EQ(idnReply(idn), 0);
  EXPECT_STREQ(idn, "ARX Electronics,6240, 654321,01.09 Ver 17.11.02");
  EXPECT_EQ(u.last("config").word(0), 0x80000028u);

  // Two commands the unit does not know, one identity write while locked.
  ASSERT_EQ(device_write(u.lid(), LANRPC_FLAG_END, "BOGUS\nDIAG:SN 111111\nALSO:BOGUS?\n"), 0);
  // Starting at -1 shows that errorLogger wrote the count itself.
  int32_t count = -1;
  int32_t values[270] = {};
  ASSERT_EQ(errorLogger(&count, values), 0);
  ASSERT_EQ(count, 3);
  // The codes are in the order of the commands. The two equal codes come from the two unknown
  // commands, and the middle one comes from the locked serial write.
  EXPECT_EQ(values[0], -113);
  EXPECT_EQ(values[1], -221);
  EXPECT_EQ(values[2], -113);

  char serial[8];
  // The '#' fill, compared over all eight bytes, shows both trailing NULs came from the reply.
  std::memset(serial, '#', sizeof serial);
  ASSERT_EQ(serial_number(0, serial), 0);
  EXPECT_EQ(std::string(serial, 8), std::string("654321\0\0", 8));
  // Locked: the unit refuses the write and reports what it holds.
  char other[8] = {'7', '7', '7', '7', '7', '7', 0, 0};
  // The write is refused with 2, yet its arguments were sent, and the held serial is copied over
  // the caller's buffer.
  EXPECT_EQ(serial_number(1, other), 2);
  EXPECT_EQ(testlink::argumentsOf(u.last("config")), Bytes().words({1, 8}).text(std::string("777777\0\0", 8)).bytes());
  EXPECT_EQ(std::string(other, 8), std::string("654321\0\0", 8));
}

// Copy rules when the unit turns a call down (status 7) and when the
// exchange fails (the unit closes the connection without answering).
TEST(Identity, CopyRulesOnRefusalAndOnFailedExchange) {
  struct Case {
    const char *name;
    uint32_t procedure;
    std::function<void(bool refused)> run;
  };
  const Case cases[] = {
      {"fw_revision", 24,
       [](bool refused) {
         char revision[32] = "untouched";
         // A refused revision read still copies the unit's text back. A failed exchange returns -1
         // and leaves it alone.
         EXPECT_EQ(fw_revision(0, revision), refused ? 7 : -1);
         EXPECT_STREQ(revision, refused ? "01.09" : "untouched");
       }},
      {"idnReply", 25,
       [](bool refused) {
         char idn[1100] = "untouched";
         // idnReply behaves the other way round: on refusal the text stays as it was, and a failed
         // exchange returns 3 and empties it.
         EXPECT_EQ(idnReply(idn), refused ? 7 : 3);
         EXPECT_STREQ(idn, refused ? "untouched" : "");
       }},
      {"errorLogger", 26,
       [](bool refused) {
         int32_t count = 99;
         int32_t values[270] = {};
         // errorLogger returns 0 even when refused, and in both modes it reports no values.
         EXPECT_EQ(errorLogger(&count, values), refused ? 0 : 3);
         EXPECT_EQ(count, 0);
       }},
      {"serial_number", 10001,
       [](bool refused) {
         char serial[8] = {'s', 's', 's', 's', 's', 's', 's', 's'};
         EXPECT_EQ(serial_number(0, serial), refused ? 7 : -1);
         EXPECT_EQ(std::string(serial, 8), refused ? std::string("123456\0\0", 8) : std::string(8, 's'));
       }},
      {"mac_address", 10002,
       [](bool refused) {
         char mac[16] = "untouched";
         EXPECT_EQ(mac_address(0, mac), refused ? 7 : -1);
         EXPECT_STREQ(mac, refused ? "000A1B2C3D4E" : "untouched");
       }},
      {"commit_config", 22, [](bool refused) { EXPECT_EQ(commit_config(), refused ? 7 : -1); }},
  };
  for (const Case &c : cases) {
    for (const bool refused : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (refused ? " refused" : " failed exchange"));
      // Each case and mode gets a fresh unit, since the close fault takes the channel. The fault
      // names the program and the procedure number.
      LinkedUnit u({"--fault", std::string(refused ? "status=7" : "close") + ":config:" + std::to_string(c.procedure)});
      ASSERT_TRUE(u.ready());
      c.run(refused);
    }
  }
}

TEST(Identity, FailedExchangeOnAClosedChannelRightAway) {
  LinkedUnit u({"--fault", "close:config:25:1"});
  ASSERT_TRUE(u.ready());
  char idn[64] = "untouched";
  EXPECT_EQ(idnReply(idn), 3);
  EXPECT_STREQ(idn, "");
  // The unit's close took the channel: the next call fails at once.
  EXPECT_EQ(configSock, -1);
  int32_t count = 5;
  int32_t values[4];
  // With the channel gone, the call returns 6 at once and leaves count at 5. When the exchange
  // itself fails, count is set to 0 instead.
  EXPECT_EQ(errorLogger(&count, values), 6);
  EXPECT_EQ(count, 5);
}

TEST(Identity, RefusedArgumentsAndClosedChannel) {
  char text[16] = "000A1B2C3D4E";
  char serial[8] = {};
  int32_t count = 0;
  int32_t values[4];
  // No connection: 6 before anything else is looked at.
  EXPECT_EQ(fw_revision(2, text), 6);
  EXPECT_EQ(mac_address(1, text), 6);
  EXPECT_EQ(serial_number(0, serial), 6);
  EXPECT_EQ(idnReply(text), 6);
  EXPECT_EQ(errorLogger(&count, values), 6);
  EXPECT_EQ(reboot(), 6);
  EXPECT_EQ(commit_config(), 6);
  EXPECT_EQ(reload_config(), 6);
  EXPECT_EQ(reload_factory(), 6);

  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  const size_t before = u.count("config");
  // Out-of-range directions (2, -1, 3) and null pointers are refused with 5 before anything is
  // sent, as the unchanged record count below shows.
  EXPECT_EQ(fw_revision(2, text), 5);
  EXPECT_EQ(mac_address(-1, text), 5);
  EXPECT_EQ(serial_number(3, serial), 5);
  EXPECT_EQ(fw_revision(1, nullptr), 5);
  EXPECT_EQ(idnReply(nullptr), 5);
  EXPECT_EQ(errorLogger(nullptr, values), 5);
  EXPECT_EQ(u.count("config"), before);
  EXPECT_STREQ(text, "000A1B2C3D4E");
}

}  // namespace
