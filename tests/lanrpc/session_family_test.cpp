// The session exports against the simulated unit: a session's life, device
// I/O through the unit's command interpreter, settings by name, the unit's
// identity, and the one code space every outcome is named in (the library's
// own failures negative, the unit's and device's error words as they came).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "session_support.hpp"
#include "work_dir.hpp"

namespace {

using namespace sessiontest;
using testsupport::WorkDir;

// These are positive codes that the library hands back exactly as the unit or device sent them,
// not mapped to its own negative codes. The tests compare them after a cast to int32_t.
constexpr uint32_t kInvalidLinkId = 4;
constexpr uint32_t kDeviceLocked = 11;
constexpr uint32_t kConfigRefused = 1;
constexpr uint32_t kConfigLocked = 2;

// The configuration calls the unit received, as (procedure, direction).
std::vector<std::pair<uint32_t, uint32_t>> configCalls(const SimUnit &unit) {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  for (const ReceivedRecord &record : unit.received("config"))
    calls.emplace_back(record.procedure(), record.bytes.size() >= 48 ? record.word(44) : ~0u);
  return calls;
}

// Takes one link through a write, the status byte, a read, an unknown command, an unlink and a
// fresh link, all on one session.
TEST(SessionFamily, LinkWriteReadStatusByteAndUnlink) {
  SessionUnit u;
  ASSERT_TRUE(u.ready());
  lanrpc_session *s = u.session();
  const int32_t lid = u.link();
  // link() returns 0 when lanrpc_link fails, so a zero here means no link was made.
  ASSERT_NE(lid, 0);

  const char idn[] = "*IDN?\n";
  int32_t written = -1;
  // The length 6 counts the line feed. LANRPC_FLAG_END asks for the end indicator on the last
  // byte.
  ASSERT_EQ(lanrpc_write(s, lid, idn, 6, LANRPC_FLAG_END, &written), LANRPC_OK);
  EXPECT_EQ(written, 6);
  // The newest record on the core channel is the call this write produced. Core procedure 11 is
  // what a write sends.
  const ReceivedRecord write = u.unit().received("core").back();
  EXPECT_EQ(write.procedure(), 11u);
  // In a write call the flags word sits at byte 56, and the data starts at byte 64. So bytes 64 to
  // 70 must hold the six bytes of "*IDN?\n" unchanged.
  EXPECT_EQ(write.word(56), static_cast<uint32_t>(LANRPC_FLAG_END));
  EXPECT_EQ(std::string(write.bytes.begin() + 64, write.bytes.begin() + 70), idn);

  int32_t status = -1;
  ASSERT_EQ(lanrpc_readstb(s, lid, &status), LANRPC_OK);
  EXPECT_EQ(status, 0x10) << "a reply waits to be read";

  char reply[256];
  int32_t count = -1;
  int32_t reason = -1;
  // Flags 0 and termination character 0 mean no termination character is set. The read therefore
  // stops at the device's end indicator, which the reason bits report.
  ASSERT_EQ(lanrpc_read(s, lid, reply, sizeof reply, 0, 0, &count, &reason), LANRPC_OK);
  ASSERT_GE(count, 0);
  EXPECT_EQ(std::string(reply, static_cast<size_t>(count)), std::string(kDefaultIdn) + "\n");
  EXPECT_EQ(reason & 4, 4) << "the reply ended with the end indicator";
  ASSERT_EQ(lanrpc_readstb(s, lid, &status), LANRPC_OK);
  // Once the reply has been read, no reply is left waiting, so the status byte drops back to 0.
  EXPECT_EQ(status, 0);

  // A command the interpreter does not know goes to its error log.
  int32_t code = 0;
  // The line has no '?', so query only writes it and reads nothing. The code shows whether the
  // write itself went through.
  query(s, lid, "NO:SUCH:COMMAND", code);
  ASSERT_EQ(code, LANRPC_OK);
  ASSERT_EQ(lanrpc_readstb(s, lid, &status), LANRPC_OK);
  // Only 0x04 is set after the unknown command. No reply waits, because nothing was queried.
  EXPECT_EQ(status, 0x04);

  ASSERT_EQ(lanrpc_unlink(s, lid), LANRPC_OK);
  // Core procedure 23 is the call that lanrpc_unlink sends.
  EXPECT_EQ(u.unit().received("core").back().procedure(), 23u);
  // The link is gone: the device's error word, as it arrived.
  EXPECT_EQ(lanrpc_write(s, lid, idn, 6, LANRPC_FLAG_END, nullptr), static_cast<int32_t>(kInvalidLinkId));
  EXPECT_EQ(lanrpc_readstb(s, lid, &status), static_cast<int32_t>(kInvalidLinkId));
  // Another link works on the same session.
  const int32_t again = u.link();
  ASSERT_NE(again, 0);
  EXPECT_EQ(query(s, again, "*IDN?", code), kDefaultIdn);
  EXPECT_EQ(code, LANRPC_OK);
}

// Two sessions share one unit. The first holds a lock, and closing it must free the lock for the
// second.
TEST(SessionFamily, ClosingASessionReleasesItsLinksAndLeavesOthersWorking) {
  SessionUnit u;
  ASSERT_TRUE(u.ready());
  int32_t code = 0;
  // The second session has its own connection to the same unit that SessionUnit started.
  SessionPtr other = openSession("127.0.0.1", optionsWith(), code);
  ASSERT_EQ(code, LANRPC_OK);

  const int32_t holder = u.link();
  ASSERT_NE(holder, 0);
  // Flags 0 and lock time-out 0: the holder takes the device lock without waiting.
  ASSERT_EQ(lanrpc_lock(u.session(), holder, 0, 0), LANRPC_OK);
  int32_t lid = 0;
  ASSERT_EQ(lanrpc_link(other.get(), 0, 0, 0, &lid), LANRPC_OK);
  // With time-out 0 the second session's lock request fails at once. It returns the device's error
  // word instead of blocking.
  EXPECT_EQ(lanrpc_lock(other.get(), lid, 0, 0), static_cast<int32_t>(kDeviceLocked));

  // openDescriptors counts the entries of /proc/self/fd. A close that shut its sockets lowers that
  // count.
  const size_t before = openDescriptors();
  u.close();
  EXPECT_LT(openDescriptors(), before) << "the closed session's channels are closed";
  // The unit lets go of the closed session's link and its lock as soon as
  // it sees the connection end.
  int32_t locked = -1;
  // The unit learns of the closed connection on its own schedule. Polling up to 100 times at 10 ms
  // gives it about one second before the lock must be free.
  for (int attempt = 0; attempt < 100; ++attempt) {
    locked = lanrpc_lock(other.get(), lid, 0, 0);
    if (locked != static_cast<int32_t>(kDeviceLocked)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(locked, LANRPC_OK);
  EXPECT_EQ(query(other.get(), lid, "*IDN?", code), kDefaultIdn);
  EXPECT_EQ(code, LANRPC_OK);
  lanrpc_close(nullptr);  // ignored
}

// Each bad open must return its own code and leave the caller's session pointer as it was.
TEST(SessionFamily, OpenFailuresAreNamedAndLeaveNoSession) {
  // A unit listens on 127.0.0.1: host texts that name no address must not
  // reach it.
  NetnsSandbox net;
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  lanrpc_options wrongSize = optionsWith();
  // A size other than sizeof(lanrpc_options) is refused as a bad argument.
  wrongSize.size = 4;
  lanrpc_options negative = optionsWith(-1);
  struct Case {
    const char *name;
    const char *host;
    lanrpc_options options;
    int32_t code;
  };
  const Case cases[] = {
      {"nobody at the address", "127.0.0.9", optionsWith(), LANRPC_E_CONNECT},
      {"empty host", "", optionsWith(), LANRPC_E_HOST},
      {"a name that does not resolve", "no-such-unit.invalid", optionsWith(), LANRPC_E_HOST},
      {"the all-zeros address", "0.0.0.0", optionsWith(), LANRPC_E_HOST},
      {"no such bind interface", "127.0.0.1", optionsWith(0, "nosuch0"), LANRPC_E_INTERFACE},
      {"options of another size", "127.0.0.1", wrongSize, LANRPC_E_ARGUMENT},
      {"a negative reply time-out", "127.0.0.1", negative, LANRPC_E_ARGUMENT},
  };
  int placeholder = 0;
  auto *const untouched = reinterpret_cast<lanrpc_session *>(&placeholder);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    lanrpc_session *session = untouched;
    EXPECT_EQ(lanrpc_open(c.host, &c.options, &session), c.code);
    EXPECT_EQ(session, untouched);
  }
  // The unit has recorded no call at all, so none of the failures reached it.
  EXPECT_TRUE(unit.received().empty());

  lanrpc_session *session = untouched;
  // A null host with null options is an argument error, and the out-pointer stays untouched.
  EXPECT_EQ(lanrpc_open(nullptr, nullptr, &session), LANRPC_E_ARGUMENT);
  EXPECT_EQ(session, untouched);
  // With no place to store the session, the open is refused before any connection is made.
  EXPECT_EQ(lanrpc_open("127.0.0.1", nullptr, nullptr), LANRPC_E_ARGUMENT);
  EXPECT_TRUE(unit.received().empty());

  // Bound to the interface the unit is reached through, it opens; null
  // options are the defaults.
  const lanrpc_options onLoopback = optionsWith(0, "lo");
  // Two passes: options bound to "lo", then null options.
  for (const lanrpc_options *options : {&onLoopback, static_cast<const lanrpc_options *>(nullptr)}) {
    session = nullptr;
    ASSERT_EQ(lanrpc_open("127.0.0.1", options, &session), LANRPC_OK);
    int32_t lid = 0;
    EXPECT_EQ(lanrpc_link(session, 0, 0, 0, &lid), LANRPC_OK);
    lanrpc_close(session);
  }
}

TEST(SessionFamily, EverySettingReadsByItsName) {
  // The extra arguments set the unit's two text settings, which the table below expects back.
  SessionUnit u({"--hostname", "bench-unit", "--ifname", "gpib7"});
  ASSERT_TRUE(u.ready());
  struct Expected {
    const char *name;
    uint32_t procedure;
    uint32_t value;        // word settings
    const char *text;      // text settings
  };
  // unitsim's defaults; addresses with the first octet in the most
  // significant byte.
  const Expected settings[] = {
      {"comm_timeout", 6, 0, nullptr},         {"static_ip_mode", 8, 1, nullptr},
      {"ip_number", 9, 0xC0A800FE, nullptr},   {"netmask", 10, 0xFFFFFF00, nullptr},
      {"gateway", 11, 0xC0A80001, nullptr},    {"keepalive", 12, 60, nullptr},
      {"gpib_address", 13, 0, nullptr},        {"system_controller", 14, 1, nullptr},
      {"ren_mode", 15, 1, nullptr},            {"eos_8bit_mode", 16, 0, nullptr},
      {"auto_eos_mode", 17, 0, nullptr},       {"eos_active_mode", 18, 0, nullptr},
      {"eos_char", 19, 10, nullptr},           {"agilent_mode", 27, 0, nullptr},
      {"activate6285", 28, 0, nullptr},        {"interface_name", 1, 0, "gpib7"},
      {"hostname", 7, 0, "bench-unit"},
  };
  std::set<std::string> listed;
  // Names are listed by index from 0 until lanrpc_setting_name returns null. The loop sees each
  // listed name once.
  for (int32_t index = 0; lanrpc_setting_name(index) != nullptr; ++index) {
    const std::string name = lanrpc_setting_name(index);
    SCOPED_TRACE(name);
    // set::insert reports false for a name already seen, so a duplicate entry in the list fails
    // here.
    EXPECT_TRUE(listed.insert(name).second) << "listed twice";
    const Expected *expected = nullptr;
    for (const Expected &e : settings)
      if (name == e.name) expected = &e;
    ASSERT_NE(expected, nullptr) << "a name nobody expected";
    EXPECT_EQ(lanrpc_setting_is_text(name.c_str()), expected->text != nullptr ? 1 : 0);
    if (expected->text != nullptr) {
      char text[33];
      // 33 bytes is room for 32 characters plus the terminator. Pre-filling with 'x' makes a
      // missing terminator show up as a failed string match.
      std::memset(text, 'x', sizeof text);
      ASSERT_EQ(lanrpc_get_text(u.session(), name.c_str(), text, sizeof text), LANRPC_OK);
      EXPECT_STREQ(text, expected->text);
    } else {
      // A sentinel that no expected value has, so a call that stored nothing fails the comparison.
      uint32_t value = 0xDEADBEEF;
      ASSERT_EQ(lanrpc_get_setting(u.session(), name.c_str(), &value), LANRPC_OK);
      EXPECT_EQ(value, expected->value);
    }
    const auto calls = configCalls(u.unit());
    ASSERT_FALSE(calls.empty());
    // Each get must end with exactly one config call: the setting's own procedure with direction
    // 0, a read.
    EXPECT_EQ(calls.back(), std::make_pair(expected->procedure, 0u)) << "one read of that setting";
  }
  // Together with the lookup above, equal sizes mean every expected name was listed and none was
  // left out.
  EXPECT_EQ(listed.size(), std::size(settings));
  EXPECT_EQ(lanrpc_setting_name(-1), nullptr);
  // For an unknown name, lanrpc_setting_is_text returns the library's negative code instead of 0
  // or 1.
  EXPECT_EQ(lanrpc_setting_is_text("no_such_setting"), LANRPC_E_UNKNOWN_NAME);
}

TEST(SessionFamily, WordAndTextSettingsWrittenReadBack) {
  SessionUnit u;
  ASSERT_TRUE(u.ready());
  lanrpc_session *s = u.session();
  ASSERT_EQ(lanrpc_set_setting(s, "keepalive", 300), LANRPC_OK);
  // For a word write the config call carries direction 1 at byte 44 and the value at byte 48, as
  // the next checks confirm.
  const ReceivedRecord write = u.unit().received("config").back();
  EXPECT_EQ(write.procedure(), 12u);
  EXPECT_EQ(write.word(44), 1u) << "a write";
  EXPECT_EQ(write.word(48), 300u);
  uint32_t value = 0;
  ASSERT_EQ(lanrpc_get_setting(s, "keepalive", &value), LANRPC_OK);
  EXPECT_EQ(value, 300u);

  ASSERT_EQ(lanrpc_set_text(s, "hostname", "lab-gateway-3"), LANRPC_OK);
  char text[40];
  ASSERT_EQ(lanrpc_get_text(s, "hostname", text, sizeof text), LANRPC_OK);
  EXPECT_STREQ(text, "lab-gateway-3");

  // A value the library lets through but the unit refuses: the unit's
  // status word, and the setting as it was.
  EXPECT_EQ(lanrpc_set_setting(s, "comm_timeout", 90000), static_cast<int32_t>(kConfigRefused));
  ASSERT_EQ(lanrpc_get_setting(s, "comm_timeout", &value), LANRPC_OK);
  EXPECT_EQ(value, 0u);
}

// Every case is refused by the library before any call is sent, and the session stays usable
// afterwards.
TEST(SessionFamily, RefusedArgumentsSendNothing) {
  SessionUnit u;
  ASSERT_TRUE(u.ready());
  lanrpc_session *s = u.session();
  const int32_t lid = u.link();
  ASSERT_NE(lid, 0);
  WorkDir work;
  const std::string empty = work.write("empty.bin", {});
  const std::string missing = (work.path() / "missing.bin").string();
  uint32_t value = 0;
  char text[40];
  char buffer[16];
  int32_t count = 0;
  // 33 characters is one more than a host name may hold. The same string also supplies the bytes
  // of the 41-byte service-request handle case.
  const std::string tooLong(33, 'h');
  struct Case {
    const char *name;
    std::function<int32_t()> call;
    int32_t code;
  };
  const Case cases[] = {
      {"unknown setting", [&] { return lanrpc_get_setting(s, "no_such_setting", &value); }, LANRPC_E_UNKNOWN_NAME},
      {"unknown setting written", [&] { return lanrpc_set_setting(s, "no_such_setting", 1); }, LANRPC_E_UNKNOWN_NAME},
      {"a text setting read as a word", [&] { return lanrpc_get_setting(s, "hostname", &value); },
       LANRPC_E_UNKNOWN_NAME},
      {"a word setting read as text", [&] { return lanrpc_get_text(s, "eos_char", text, sizeof text); },
       LANRPC_E_UNKNOWN_NAME},
      {"end-of-string character 300", [&] { return lanrpc_set_setting(s, "eos_char", 300); }, LANRPC_E_ARGUMENT},
      {"a switch set to 2", [&] { return lanrpc_set_setting(s, "ren_mode", 2); }, LANRPC_E_ARGUMENT},
      {"a switch set to -1", [&] { return lanrpc_set_setting(s, "agilent_mode", 0xFFFFFFFFu); }, LANRPC_E_ARGUMENT},
      {"a host name of 33 characters", [&] { return lanrpc_set_text(s, "hostname", tooLong.c_str()); },
       LANRPC_E_ARGUMENT},
      {"room for 32 characters only", [&] { return lanrpc_get_text(s, "hostname", text, 32); }, LANRPC_E_ARGUMENT},
      {"no place for the value", [&] { return lanrpc_get_setting(s, "keepalive", nullptr); }, LANRPC_E_ARGUMENT},
      {"missing flash file", [&] { return lanrpc_flash_file(s, 1, missing.c_str(), nullptr, nullptr); },
       LANRPC_E_FILE},
      {"empty flash file", [&] { return lanrpc_flash_file(s, 1, empty.c_str(), nullptr, nullptr); }, LANRPC_E_FILE},
      {"no such flash area", [&] { return lanrpc_flash_file(s, 2, empty.c_str(), nullptr, nullptr); },
       LANRPC_E_ARGUMENT},
      {"a missing web page", [&] { return lanrpc_flash_pages(s, "missing.html:", nullptr, nullptr); }, LANRPC_E_FILE},
      {"a negative write length", [&] { return lanrpc_write(s, lid, "x", -1, 0, nullptr); }, LANRPC_E_ARGUMENT},
      {"no read buffer", [&] { return lanrpc_read(s, lid, nullptr, 16, 0, 0, &count, nullptr); }, LANRPC_E_ARGUMENT},
      {"negative read room", [&] { return lanrpc_read(s, lid, buffer, -1, 0, 0, &count, nullptr); },
       LANRPC_E_ARGUMENT},
      {"link to primary 34", [&] { return lanrpc_link(s, 34, 0, 0, &count); }, LANRPC_E_ARGUMENT},
      {"no command bytes", [&] { return lanrpc_send_command(s, lid, ""); }, LANRPC_E_ARGUMENT},
      {"129 command bytes", [&] { return lanrpc_send_command(s, lid, std::string(129, '?').c_str()); },
       LANRPC_E_ARGUMENT},
      {"a service-request handle of 41 bytes",
       [&] { return lanrpc_srq_enable(s, lid, tooLong.c_str(), 41, [](void *, const char *, int32_t) {}, nullptr); },
       LANRPC_E_ARGUMENT},
      {"identification into room for 1", [&] { return lanrpc_idn(s, text, 1); }, LANRPC_E_ARGUMENT},
      {"serial number in direction 2", [&] { return lanrpc_serial_number(s, 2, text); }, LANRPC_E_ARGUMENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing all records received before and after each call shows that the refusal sent
    // nothing on any channel.
    const size_t before = u.unit().received().size();
    EXPECT_EQ(c.call(), c.code);
    EXPECT_EQ(u.unit().received().size(), before) << "nothing sent";
  }
  // The session is as good as before.
  uint32_t eos = 0;
  // 10 is the unit's default eos_char, so the earlier refusals changed nothing.
  EXPECT_EQ(lanrpc_get_setting(s, "eos_char", &eos), LANRPC_OK);
  EXPECT_EQ(eos, 10u);
}

TEST(SessionFamily, IdentityOfTheUnit) {
  SessionUnit u({"--serial", "A1B2C3", "--revision", "02.05", "--mac", "0050C2AB12CD"});
  ASSERT_TRUE(u.ready());
  lanrpc_session *s = u.session();
  // The identification text carries the serial and revision passed on the unit's command line.
  const std::string idn = "ARX Electronics,6240, A1B2C3,02.05 Ver 17.11.02";
  char text[128];
  ASSERT_EQ(lanrpc_idn(s, text, sizeof text), LANRPC_OK);
  EXPECT_EQ(text, idn);
  // Room for 4 holds three characters and the terminator, so the text is cut to "ARX".
  ASSERT_EQ(lanrpc_idn(s, text, 4), LANRPC_OK);
  EXPECT_STREQ(text, "ARX") << "cut to the room given";

  char serial[9];
  std::memset(serial, 'x', sizeof serial);
  ASSERT_EQ(lanrpc_serial_number(s, 0, serial), LANRPC_OK);
  EXPECT_STREQ(serial, "A1B2C3");
  char mac[13];
  std::memset(mac, 'x', sizeof mac);
  ASSERT_EQ(lanrpc_mac_address(s, 0, mac), LANRPC_OK);
  EXPECT_STREQ(mac, "0050C2AB12CD");
  char revision[8];
  std::memset(revision, 'x', sizeof revision);
  ASSERT_EQ(lanrpc_fw_revision(s, 0, revision), LANRPC_OK);
  EXPECT_STREQ(revision, "02.05");

  // The error log holds what the command interpreter could not carry out.
  int32_t values[4] = {};
  int32_t count = -1;
  // A fresh unit's log is empty, and count reports 0 entries.
  ASSERT_EQ(lanrpc_error_log(s, values, 4, &count), LANRPC_OK);
  EXPECT_EQ(count, 0);
  const int32_t lid = u.link();
  ASSERT_NE(lid, 0);
  int32_t code = 0;
  query(s, lid, "NO:SUCH:COMMAND", code);
  query(s, lid, "CAL:LOCK 7", code);
  ASSERT_EQ(lanrpc_error_log(s, values, 4, &count), LANRPC_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(values[0], -113);
  EXPECT_EQ(values[1], -222);
  // With room for one value, the count is 1 even though the log holds two entries.
  ASSERT_EQ(lanrpc_error_log(s, values, 1, &count), LANRPC_OK);
  EXPECT_EQ(count, 1) << "no more than the room";

  // Identity writes while the calibration lock is on: the unit's status.
  char newSerial[9] = "Z9";
  // Direction 1 writes the serial number. The unit answers with its status word kConfigLocked
  // while the calibration lock is on.
  EXPECT_EQ(lanrpc_serial_number(s, 1, newSerial), static_cast<int32_t>(kConfigLocked));
  // The line has no '?', so query only writes it; the write clears the calibration lock, and the
  // serial write then succeeds.
  query(s, lid, "CAL:LOCK 0", code);
  ASSERT_EQ(lanrpc_serial_number(s, 1, newSerial), LANRPC_OK);
  ASSERT_EQ(lanrpc_serial_number(s, 0, serial), LANRPC_OK);
  EXPECT_STREQ(serial, "Z9");
}

// Each fault of the unit, met by one call, gives its code; a fault that
// closed a channel is repaired by the next link, which opens the
// connection afresh, and everything works again.
TEST(SessionFamily, FailuresAreNamedAndTheNextLinkReopens) {
  using Call = std::function<int32_t(lanrpc_session *, int32_t lid)>;
  const Call write = [](lanrpc_session *s, int32_t lid) { return lanrpc_write(s, lid, "*CLS\n", 5, LANRPC_FLAG_END, nullptr); };
  // A query, so that there is a reply to read.
  const Call read = [](lanrpc_session *s, int32_t lid) {
    // The write must succeed first, or there is no reply to read. Its failure code is returned as
    // the case's result.
    const int32_t written = lanrpc_write(s, lid, "*STB?\n", 6, LANRPC_FLAG_END, nullptr);
    if (written != LANRPC_OK) return written;
    char buffer[64];
    int32_t count = 0;
    return lanrpc_read(s, lid, buffer, sizeof buffer, 0, 0, &count, nullptr);
  };
  const Call readstb = [](lanrpc_session *s, int32_t lid) {
    int32_t status = 0;
    return lanrpc_readstb(s, lid, &status);
  };
  const Call trigger = [](lanrpc_session *s, int32_t lid) { return lanrpc_trigger(s, lid); };
  const Call idn = [](lanrpc_session *s, int32_t) {
    char text[128];
    return lanrpc_idn(s, text, sizeof text);
  };
  const Call timeout = [](lanrpc_session *s, int32_t) {
    uint32_t value = 0;
    return lanrpc_get_setting(s, "comm_timeout", &value);
  };
  const Call host = [](lanrpc_session *s, int32_t) {
    char text[33];
    return lanrpc_get_text(s, "hostname", text, sizeof text);
  };
  struct Case {
    const char *fault;
    Call call;
    int32_t code;
    bool reopens;  // the fault closed a channel
  };
  // Each fault names a channel and a procedure number. The paired call is one that sends that
  // procedure: for example, write is core procedure 11, as the first test checks. The reopens flag
  // is true only for faults that close a channel.
  const Case cases[] = {
      {"silence:core:11:1", write, LANRPC_E_TIMEOUT, true},
      {"silence:config:25:1", idn, LANRPC_E_TIMEOUT, true},
      {"close:core:12:1", read, LANRPC_E_PEER_CLOSED, true},
      {"close:config:6:1", timeout, LANRPC_E_PEER_CLOSED, true},
      {"wrong-xid:core:13:1", readstb, LANRPC_E_REJECTED, true},
      {"wrong-xid:config:7:1", host, LANRPC_E_REJECTED, true},
      {"accept-status=1:core:14:1", trigger, LANRPC_E_REJECTED, false},
      {"cut=0:config:25:1", idn, LANRPC_E_REJECTED, false},
      {"status=17:core:11:1", write, 17, false},
      {"status=15:core:13:1", readstb, 15, false},
      {"status=3:config:6:1", timeout, 3, false},
  };
  // A single sandbox serves all cases, and each case starts its own SimUnit.
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    // A fresh unit per case, so each case meets only its own fault.
    SimUnit unit({"--fault", c.fault});
    ASSERT_TRUE(unit.ready()) << unit.error();
    int32_t code = 0;
    // A 300 ms reply time-out lets the silence faults end in LANRPC_E_TIMEOUT quickly.
    SessionPtr session = openSession("127.0.0.1", optionsWith(300), code);
    ASSERT_EQ(code, LANRPC_OK);
    lanrpc_session *s = session.get();
    int32_t lid = 0;
    ASSERT_EQ(lanrpc_link(s, 0, 0, 0, &lid), LANRPC_OK);

    // Printing lanrpc_strerror of the expected code names the failure in the test output when the
    // codes differ.
    EXPECT_EQ(c.call(s, lid), c.code) << lanrpc_strerror(c.code);

    // A reopened connection starts with a new portmapper lookup over TCP. The lookup count rises
    // across the next link exactly when the fault closed a channel.
    const size_t lookUps = unit.received("pmap-tcp").size();
    int32_t again = 0;
    ASSERT_EQ(lanrpc_link(s, 0, 0, 0, &again), LANRPC_OK);
    EXPECT_EQ(unit.received("pmap-tcp").size() > lookUps, c.reopens) << "the connection was opened afresh";
    EXPECT_EQ(query(s, again, "*IDN?", code), kDefaultIdn);
    EXPECT_EQ(code, LANRPC_OK);
    // The same call now succeeds on the new link, since the fault acted only once.
    EXPECT_EQ(c.call(s, again), LANRPC_OK) << "the fault was used up";
  }
}

TEST(SessionFamily, NullSessionIsRefused) {
  lanrpc_session *const none = nullptr;
  int32_t value = 0;
  uint32_t word = 0;
  char text[64];
  int16_t list[2] = {-1, -1};
  int16_t results[2];
  // Each session export is called with a null session. Every one must return LANRPC_E_ARGUMENT.
  const std::vector<std::pair<const char *, std::function<int32_t()>>> calls = {
      {"link", [&] { return lanrpc_link(none, 0, 0, 0, &value); }},
      {"unlink", [&] { return lanrpc_unlink(none, 1); }},
      {"write", [&] { return lanrpc_write(none, 1, "x", 1, 0, nullptr); }},
      {"read", [&] { return lanrpc_read(none, 1, text, sizeof text, 0, 0, &value, nullptr); }},
      {"readstb", [&] { return lanrpc_readstb(none, 1, &value); }},
      {"trigger", [&] { return lanrpc_trigger(none, 1); }},
      {"clear", [&] { return lanrpc_clear(none, 1); }},
      {"remote", [&] { return lanrpc_remote(none, 1); }},
      {"local", [&] { return lanrpc_local(none, 1); }},
      {"lock", [&] { return lanrpc_lock(none, 1, 0, 0); }},
      {"unlock", [&] { return lanrpc_unlock(none, 1); }},
      {"abort", [&] { return lanrpc_abort(none, 1); }},
      {"srq_enable", [&] { return lanrpc_srq_enable(none, 1, nullptr, 0, nullptr, nullptr); }},
      {"bus_status", [&] { return lanrpc_bus_status(none, 1, LANRPC_BUS_REN, &value); }},
      {"send_ifc", [&] { return lanrpc_send_ifc(none, 1); }},
      {"send_command", [&] { return lanrpc_send_command(none, 1, "?"); }},
      {"set_atn", [&] { return lanrpc_set_atn(none, 1, 0); }},
      {"set_ren", [&] { return lanrpc_set_ren(none, 1, 0); }},
      {"bus_address", [&] { return lanrpc_bus_address(none, 1, &value); }},
      {"set_bus_address", [&] { return lanrpc_set_bus_address(none, 1, 3); }},
      {"find_listeners", [&] { return lanrpc_find_listeners(none, 1, list, results, 1, &value); }},
      {"device_present", [&] { return lanrpc_device_present(none, 1, 5, 0, &value); }},
      {"get_setting", [&] { return lanrpc_get_setting(none, "eos_char", &word); }},
      {"set_setting", [&] { return lanrpc_set_setting(none, "eos_char", 13); }},
      {"get_text", [&] { return lanrpc_get_text(none, "hostname", text, sizeof text); }},
      {"set_text", [&] { return lanrpc_set_text(none, "hostname", "x"); }},
      {"idn", [&] { return lanrpc_idn(none, text, sizeof text); }},
      {"serial_number", [&] { return lanrpc_serial_number(none, 0, text); }},
      {"mac_address", [&] { return lanrpc_mac_address(none, 0, text); }},
      {"fw_revision", [&] { return lanrpc_fw_revision(none, 0, text); }},
      {"error_log", [&] { return lanrpc_error_log(none, &value, 1, &value); }},
      {"reload_config", [&] { return lanrpc_reload_config(none); }},
      {"reload_factory", [&] { return lanrpc_reload_factory(none); }},
      {"save_config", [&] { return lanrpc_save_config(none); }},
      {"reboot", [&] { return lanrpc_reboot(none); }},
      {"flash_file", [&] { return lanrpc_flash_file(none, 1, "image.bin", nullptr, nullptr); }},
      {"flash_pages", [&] { return lanrpc_flash_pages(none, "index.html:", nullptr, nullptr); }},
  };
  for (const auto &[name, call] : calls) EXPECT_EQ(call(), LANRPC_E_ARGUMENT) << name;
  // A read refused before it ran stored nothing.
  value = 99;
  EXPECT_EQ(lanrpc_read(none, 1, text, sizeof text, 0, 0, &value, nullptr), LANRPC_E_ARGUMENT);
  EXPECT_EQ(value, 0);
  // A null session names the default one for the trace alone.
  EXPECT_EQ(lanrpc_set_trace(none, nullptr, nullptr), LANRPC_OK);
}

TEST(SessionFamily, EveryCodeHasItsOwnName) {
// Pairs each code with its own spelled name, which its text must contain.
#define NAMED(code) {code, #code}
  const std::pair<int32_t, const char *> codes[] = {
      NAMED(LANRPC_E_ARGUMENT),  NAMED(LANRPC_E_NOT_OPEN),     NAMED(LANRPC_E_TIMEOUT),  NAMED(LANRPC_E_SOCKET),
      NAMED(LANRPC_E_PEER_CLOSED), NAMED(LANRPC_E_REJECTED),   NAMED(LANRPC_E_INEXACT),  NAMED(LANRPC_E_HOST),
      NAMED(LANRPC_E_CONNECT),   NAMED(LANRPC_E_INTERFACE),    NAMED(LANRPC_E_FILE),     NAMED(LANRPC_E_NO_MEMORY),
      NAMED(LANRPC_E_INTERRUPT), NAMED(LANRPC_E_CLOSING),      NAMED(LANRPC_E_UNKNOWN_NAME),
      NAMED(LANRPC_E_NOT_FOUND), NAMED(LANRPC_OK),
  };
#undef NAMED
  std::set<std::string> texts;
  for (const auto &[code, name] : codes) {
    SCOPED_TRACE(name);
    const char *text = lanrpc_strerror(code);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find(name), std::string::npos) << text;
    // The text must be more than the bare name: longer than the name plus two characters.
    EXPECT_GT(std::strlen(text), std::strlen(name) + 2) << "says what it means";
    // No two codes may share a text.
    EXPECT_TRUE(texts.insert(text).second) << "shared with another code: " << text;
  }
  // Positive codes are error words of the unit or the device.
  for (int32_t word : {1, 17, 63, 64, 1000000}) {
    SCOPED_TRACE(word);
    const char *text = lanrpc_strerror(word);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("error"), std::string::npos) << text;
    EXPECT_EQ(texts.count(text), 0u);
  }
  // The word's number appears in its text, so 17 and 15 produce different strings.
  EXPECT_NE(std::string(lanrpc_strerror(17)).find("17"), std::string::npos);
  EXPECT_NE(std::string(lanrpc_strerror(17)), lanrpc_strerror(15));
  // Negative codes the library does not define, down to INT32_MIN, still get a non-null, non-empty
  // text.
  for (int32_t unknown : {-17, -1000, INT32_MIN}) {
    const char *text = lanrpc_strerror(unknown);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::strlen(text), 0u);
  }
  // The version string must not be empty.
  EXPECT_STRNE(lanrpc_version(), "");
}

}  // namespace
