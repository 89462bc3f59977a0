// Word settings and the 6285 address list against the simulated unit: the
// words sent, the checks before sending, and when the unit's value comes
// back into the caller's variable.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "linked_unit.hpp"

namespace {

using testlink::Bytes;
using testlink::LinkedUnit;

using Setting = std::function<int32_t(int32_t direction, int32_t *value)>;

// A refused value of -1 means the setting has none, and the refusal step is skipped.
struct Named {
  const char *name;
  uint32_t procedure;
  Setting call;
  int32_t accepted;  // a value the unit takes
  int32_t refused;   // a value the library sends and the unit refuses
};

const Named kSettings[] = {
    {"comm_timeout", 6, comm_timeout, 30, 100000},
    {"static_ip_mode", 8, static_ip_mode, 0, -1},
    {"keepalive", 12, keepalive, 120, 9000},
    {"gpib_address", 13, gpib_address, 7, 31},
    {"system_controller", 14, system_controller, 0, -1},
    {"ren_mode", 15, ren_mode, 0, -1},
    {"eos_8bit_mode", 16, eos_8bit_mode, 1, -1},
    {"auto_eos_mode", 17, auto_eos_mode, 1, -1},
    {"eos_active_mode", 18, eos_active_mode, 1, -1},
    {"eos_char", 19, eos_char, 13, -1},
    {"agilent_mode", 27, agilent_mode, 1, -1},
    {"activate6285", 28, activate6285, 1, -1},
};

TEST(Parameters, WordSettingsWriteReadAndCopyBack) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  for (const Named &s : kSettings) {
    SCOPED_TRACE(s.name);
    int32_t value = s.accepted;
    ASSERT_EQ(s.call(1, &value), 0);
    const auto record = u.last("config");
    // 0x30 is 48: the 40 header bytes after this word plus two argument words, the direction and
    // the value.
    EXPECT_EQ(record.word(0), 0x80000030u);
    EXPECT_EQ(record.procedure(), s.procedure);
    EXPECT_EQ(testlink::argumentsOf(record), Bytes().words({1, static_cast<uint32_t>(s.accepted)}).bytes());
    EXPECT_EQ(value, s.accepted);

    value = 12345;  // a read sends the variable as it is and takes the unit's value
    ASSERT_EQ(s.call(0, &value), 0);
    EXPECT_EQ(testlink::argumentsOf(u.last("config")), Bytes().words({0, 12345}).bytes());
    EXPECT_EQ(value, s.accepted);

    if (s.refused != -1) {  // a value only the unit refuses: its status, and what it holds
      value = s.refused;
      EXPECT_EQ(s.call(1, &value), 1);
      // After the refused write, the variable holds the value the unit kept, which is the one
      // accepted earlier.
      EXPECT_EQ(value, s.accepted);
    }
  }
}

TEST(Parameters, ValuesRefusedBeforeSending) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  const size_t before = u.count("config");
  struct Case {
    const char *name;
    Setting call;
    int32_t direction;
    int32_t value;
  };
  const Case cases[] = {
      {"switch 2", static_ip_mode, 1, 2},  {"switch -1", ren_mode, 1, -1},
      {"eos_char 256", eos_char, 1, 256},  {"eos_char -1", eos_char, 1, -1},
      {"direction 2", comm_timeout, 2, 0}, {"direction -1", activate6285, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t value = c.value;
    // Status 5 is the library's own refusal: switches take only 0 or 1, eos_char takes 0 to 255,
    // and direction takes 0 or 1; the variable is left as it was.
    EXPECT_EQ(c.call(c.direction, &value), 5);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(comm_timeout(0, nullptr), 5);
  EXPECT_EQ(u.count("config"), before);

  int32_t value = 255;
  // 255 is eos_char's top value and goes through.
  EXPECT_EQ(eos_char(1, &value), 0);
  value = 2;  // a read passes whatever the variable holds, and gets the unit's value
  EXPECT_EQ(static_ip_mode(0, &value), 0);
  EXPECT_EQ(testlink::argumentsOf(u.last("config")), Bytes().words({0, 2}).bytes());
  EXPECT_EQ(value, 1);
}

TEST(Parameters, AddressesTravelInDottedOrderAndComeBackOnlyOnAcceptedReads) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  struct Case {
    const char *name;
    std::function<int32_t(int32_t, uint32_t *)> call;
    uint32_t procedure;
    uint32_t written;
  };
  const Case cases[] = {
      {"ip_number", ip_number, 9, 0xC0A80001},
      {"netmask", netmask, 10, 0xFFFF0000},
      {"gateway", gateway, 11, 0x0A000001},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t value = c.written;
    ASSERT_EQ(c.call(1, &value), 0);
    // Each address travels as one big-endian word, so 0xC0A80001 goes out as C0 A8 00 01.
    EXPECT_EQ(testlink::argumentsOf(u.last("config")), Bytes().word(1).word(c.written).bytes());
    value = 0;
    ASSERT_EQ(c.call(0, &value), 0);
    EXPECT_EQ(value, c.written);
  }
  // Refused by the unit: the caller's variable keeps its value.
  uint32_t mask = 0x00FFFFFF;
  EXPECT_EQ(netmask(1, &mask), 1);
  EXPECT_EQ(mask, 0x00FFFFFFu);
  const auto sent = u.last("config");
  // The refused netmask was still sent; its value word starts at offset 48, after the 44-byte
  // header and the direction word.
  EXPECT_EQ(std::vector<uint8_t>(sent.bytes.begin() + 48, sent.bytes.end()),
            (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF}));
}

TEST(Parameters, UnitStatusStillCopiesTheValueBackExceptForAddresses) {
  LinkedUnit u({"--fault", "status=3:config:13", "--fault", "status=3:config:9"});
  ASSERT_TRUE(u.ready());
  int32_t address = 7;
  // Status 3 on this write still copies the unit's value, 0, into the variable, while the same
  // status on the ip_number read below leaves the variable alone.
  EXPECT_EQ(gpib_address(1, &address), 3);
  EXPECT_EQ(address, 0);  // what the unit holds: the write was turned down
  uint32_t ip = 0x01020304;
  EXPECT_EQ(ip_number(0, &ip), 3);
  EXPECT_EQ(ip, 0x01020304u);
}

TEST(Parameters, AddressListWordsAndEntries) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  uint16_t list[16] = {0x0005, 0x6A07, 0xFFFF};
  // 0x0005, which has no secondary, goes out as 5, 255; 0x6A07 goes out as 7 and 0x6A minus 0x60,
  // which is 10; the end entry and every slot after it go out as 255, 255.
  ASSERT_EQ(addresses6285(1, list), 0);
  const auto record = u.last("config");
  // 0xAC is 172: 40 header bytes plus 132 argument bytes, which are the direction and 16 two-word
  // entries.
  EXPECT_EQ(record.word(0), 0x800000ACu);
  auto expected = Bytes().words({1, 5, 255, 7, 10});
  for (int i = 0; i < 14; ++i) expected.words({255, 255});
  EXPECT_EQ(testlink::argumentsOf(record), expected.bytes());

  uint16_t read[16];
  std::fill(std::begin(read), std::end(read), 0x1234);
  ASSERT_EQ(addresses6285(0, read), 0);
  // A read sends direction 0 and then zero words in place of the list.
  auto zeros = Bytes().word(0).padTo(132);
  EXPECT_EQ(testlink::argumentsOf(u.last("config")), zeros.bytes());
  EXPECT_EQ(read[0], 0x0005);
  EXPECT_EQ(read[1], 0x6A07);
  EXPECT_EQ(read[2], 0xFFFF);
  EXPECT_EQ(read[3], 0x1234);  // nothing after the end of the list

  // All sixteen in use: no end word.
  uint16_t full[16];
  for (uint16_t i = 0; i < 16; ++i) full[i] = static_cast<uint16_t>(0x6000 + i);
  ASSERT_EQ(addresses6285(1, full), 0);
  uint16_t back[17];
  // The 17th slot shows that a full list is read back as exactly 16 entries, with no end word.
  back[16] = 0x4242;
  ASSERT_EQ(addresses6285(0, back), 0);
  for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(back[i], 0x6000 + i);
  EXPECT_EQ(back[16], 0x4242);

  const size_t before = u.count("config");
  // High byte 0x5F, primary 0x1F and high byte 0x7F are each refused with 5 before anything is
  // sent.
  for (uint16_t bad : {uint16_t{0x5F01}, uint16_t{0x001F}, uint16_t{0x7F00}}) {
    uint16_t refused[16] = {bad, 0xFFFF};
    EXPECT_EQ(addresses6285(1, refused), 5) << std::hex << bad;
  }
  EXPECT_EQ(addresses6285(2, list), 5);
  EXPECT_EQ(u.count("config"), before);
}

TEST(Parameters, FailedExchangeAndClosedChannel) {
  int32_t value = 4;
  uint16_t list[16] = {0xFFFF};
  // With no connection these give 6 even for direction 2, which gives 5 when connected, so the
  // connection is checked first.
  EXPECT_EQ(comm_timeout(2, &value), 6);
  EXPECT_EQ(addresses6285(0, list), 6);

  LinkedUnit u({"--fault", "close:config:12"});
  ASSERT_TRUE(u.ready());
  // The unit closes the channel on procedure 12; the library returns -1 and keeps the variable.
  EXPECT_EQ(keepalive(1, &value), -1);
  EXPECT_EQ(value, 4);
}

}  // namespace
