// lanrpc.dll's own checks, as a Windows program linked through the import
// library with the header: run under Wine by wine_test.sh inside a network
// namespace of the test's own, against a simulated unit at HOST.
//
//   wintest AREA HOST [ARGUMENT]
//
// Each area is a table of checks on one part of the library that rests on
// the platform layer: Winsock start-up and clean-up, connects and their
// failures, the data exports, the receive bound, stdcall callbacks from the
// library's own threads, files, broadcasts. Every failed check prints a
// line; the exit status is 0 when all passed, 1 otherwise, 2 for bad use.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lanrpc.h"

namespace {

int failures = 0;

#define CHECK(condition)                                                              \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::printf("FAILED %s:%d: %s\n", __FILE__, __LINE__, #condition);             \
      ++failures;                                                                     \
    }                                                                                 \
  } while (0)

#define CHECK_EQ(actual, expected)                                                           \
  do {                                                                                       \
    const auto actualValue = (actual);                                                       \
    const auto expectedValue = (expected);                                                   \
    if (!(actualValue == expectedValue)) {                                                   \
      std::printf("FAILED %s:%d: %s is %lld, expected %lld\n", __FILE__, __LINE__, #actual, \
                  static_cast<long long>(actualValue), static_cast<long long>(expectedValue)); \
      ++failures;                                                                            \
    }                                                                                        \
  } while (0)

#define CHECK_TEXT(actual, expected)                                                                         \
  do {                                                                                                       \
    const std::string actualText = (actual);                                                                 \
    const std::string expectedText = (expected);                                                             \
    if (actualText != expectedText) {                                                                        \
      std::printf("FAILED %s:%d: %s is \"%s\", expected \"%s\"\n", __FILE__, __LINE__, #actual, actualText.c_str(), \
                  expectedText.c_str());                                                                     \
      ++failures;                                                                                            \
    }                                                                                                        \
  } while (0)

constexpr char kIdentity[] = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02";
// Winsock's code for an address that cannot be used (a host text that names none).
constexpr int32_t kWsaAddressNotAvailable = 10049;

bool allChannelsClosed() { return rpcSock == -1 && coreSock == -1 && abortSock == -1 && configSock == -1; }

bool waitFor(const std::function<bool()> &done, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Opening and closing the gateway connection: Winsock started by the first
// open and cleaned up by the close, the channels in the data exports, the
// Winsock codes of failed opens, a connect refused, the second family.
void connection(const char *host, const char *) {
  CHECK_EQ(disconnectEth488(), -1);  // nothing started yet
  CHECK_EQ(initEth488(host), 1);
  CHECK(rpcSock != -1 && coreSock != -1 && abortSock != -1 && configSock != -1);
  const int32_t core = coreSock;
  CHECK_EQ(initEth488(host), 1);  // already open: the same channels
  CHECK_EQ(coreSock, core);
  CHECK_EQ(disconnectEth488(), 0);
  CHECK(allChannelsClosed());
  CHECK_EQ(disconnectEth488(), -1);

  CHECK_EQ(initEth488(""), 0);
  CHECK_EQ(initEth488("no-such-host.invalid"), 0);
  CHECK(allChannelsClosed());
  uint8_t *call = nullptr;
  uint8_t *reply = nullptr;
  CHECK_EQ(getRpcBuffers(&call, &reply), 1);
  CHECK_EQ(initRPC("", call, reply), kWsaAddressNotAvailable);
  CHECK_EQ(initRPC(host, call, reply), 0);
  CHECK_EQ(initAbort(host, 9), 0);  // nobody listens there: refused at once
  CHECK_EQ(abortSock, -1);
  freeRpcBuffers(&call, &reply);
  CHECK(call == nullptr && reply == nullptr);
  disconnectEth488();

  // The second family on a session of its own.
  lanrpc_session *session = nullptr;
  CHECK_EQ(lanrpc_open(host, nullptr, &session), LANRPC_OK);
  int32_t lid = -1;
  CHECK_EQ(lanrpc_link(session, 0, 0, 0, &lid), LANRPC_OK);
  char idn[128] = {};
  CHECK_EQ(lanrpc_idn(session, idn, sizeof idn), LANRPC_OK);
  CHECK_TEXT(std::string(idn).substr(0, std::strlen(kIdentity)), kIdentity);
  CHECK_EQ(lanrpc_unlink(session, lid), LANRPC_OK);
  lanrpc_close(session);
  lanrpc_options unusable{};
  unusable.size = sizeof unusable;
  unusable.bind_interface = "no-such-interface";
  session = nullptr;
  CHECK_EQ(lanrpc_open(host, &unusable, &session), LANRPC_E_INTERFACE);
  CHECK(session == nullptr);
  CHECK(std::strncmp(lanrpc_strerror(LANRPC_E_TIMEOUT), "LANRPC_E_TIMEOUT", 16) == 0);
}

// A unit that never answers: the reply bound ends the wait, the channel
// is closed, and the next link opens the connection afresh.
void timeout(const char *host, const char *) {
  int32_t lid = -1;
  CHECK_EQ(create_link(host, 0, 0, 0, &lid), 0);
  CHECK_EQ(setReplyTimeout(700), 30000);
  const auto start = std::chrono::steady_clock::now();
  CHECK_EQ(device_write(lid, LANRPC_FLAG_END, "*IDN?\n"), 2);
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  CHECK(waited >= 600);
  CHECK(waited < 5000);
  CHECK_EQ(coreSock, -1);
  CHECK_EQ(create_link(host, 0, 0, 0, &lid), 0);  // reconnected
  CHECK(coreSock != -1);
  disconnectEth488();
}

// Links to the interface and to an instrument (HOST's unit has one at 5).
void links(const char *host, const char *) {
  int32_t interfaceLink = -1;
  int32_t instrumentLink = -1;
  CHECK_EQ(create_link(host, 0, 0, 0, &interfaceLink), 0);
  CHECK_EQ(create_link(host, 5, 0, 0, &instrumentLink), 0);
  CHECK(interfaceLink >= 0 && instrumentLink >= 0 && interfaceLink != instrumentLink);
  int32_t present = -1;
  CHECK_EQ(devPresent(interfaceLink, &present, 5, 0), 0);
  CHECK(present != 0);
  CHECK_EQ(devPresent(interfaceLink, &present, 6, 0), 0);
  CHECK_EQ(present, 0);
  const int16_t wanted[] = {4, 5, 6, -1};
  int16_t found[4] = {0, 0, 0, 0};
  CHECK_EQ(findListeners(interfaceLink, wanted, found, 3), 0);
  CHECK_EQ(found[0], 5);
  CHECK_EQ(found[1], -1);
  CHECK_EQ(destroy_link(instrumentLink), 0);
  CHECK_EQ(destroy_link(interfaceLink), 0);
  CHECK_EQ(disconnectEth488(), 0);
  CHECK_EQ(destroy_link(interfaceLink), -1);  // connection closed
}

// Device operations on the interface link: a message and its reply read in
// two parts, the status byte, the control calls, the abort channel.
void device(const char *host, const char *) {
  int32_t lid = -1;
  CHECK_EQ(create_link(host, 0, 0, 0, &lid), 0);
  CHECK_EQ(device_write(lid, LANRPC_FLAG_END, "DIAG:IDN?\n"), 0);
  int16_t status = -1;
  CHECK_EQ(device_readstb(lid, &status), 0);
  CHECK_EQ(status, 0x10);  // a reply waits
  char buffer[256];
  std::memset(buffer, '#', sizeof buffer);
  int32_t count = 8;
  CHECK_EQ(device_read(lid, LANRPC_FLAG_TERMCHRSET, buffer, &count, '\n'), 0);
  CHECK_EQ(count, 8);
  CHECK_TEXT(std::string(buffer, 8), "ARX Elec");
  CHECK_EQ(buffer[8], '#');  // nothing past the room
  count = 200;
  CHECK_EQ(device_read(lid, LANRPC_FLAG_TERMCHRSET, buffer + 8, &count, '\n'), 0);
  CHECK_TEXT(std::string(buffer, static_cast<size_t>(8 + count)), std::string(kIdentity) + "\n");
  CHECK_EQ(device_readstb(lid, &status), 0);
  CHECK_EQ(status, 0);

  const struct {
    const char *name;
    int32_t (LANRPC_CALL *call)(int32_t);
  } controls[] = {{"trigger", device_trigger}, {"clear", device_clear}, {"remote", device_remote},
                  {"local", device_local},     {"abort", device_abort}};
  for (const auto &control : controls) {
    const int32_t result = control.call(lid);
    if (result != 0) std::printf("device_%s gave %d\n", control.name, static_cast<int>(result));
    CHECK_EQ(result, 0);
  }
  CHECK_EQ(device_lock(lid, LANRPC_FLAG_WAITLOCK, 100), 0);
  CHECK_EQ(device_unlock(lid), 0);
  CHECK_EQ(device_write(lid, 0, std::string(1130, 'A').c_str()), 5);
  CHECK_EQ(device_write(lid, 0, nullptr), -1);
  disconnectEth488();
}

// Text settings and word settings, written and read back.
void settings(const char *host, const char *) {
  CHECK_EQ(initEth488(host), 1);
  char text[33] = "wingate";
  CHECK_EQ(hostname(1, text), 0);
  std::memset(text, 0, sizeof text);
  CHECK_EQ(hostname(0, text), 0);
  CHECK_TEXT(text, "wingate");
  std::strcpy(text, "gpib7");
  CHECK_EQ(interface_name(1, text), 0);
  std::memset(text, 0, sizeof text);
  CHECK_EQ(interface_name(0, text), 0);
  CHECK_TEXT(text, "gpib7");
  CHECK_EQ(hostname(1, const_cast<char *>("a-name-of-more-than-thirty-two-chars")), 5);

  const struct {
    const char *name;
    int32_t (LANRPC_CALL *setting)(int32_t, int32_t *);
    int32_t value;
  } words[] = {{"comm_timeout", comm_timeout, 1234}, {"keepalive", keepalive, 45},
               {"gpib_address", gpib_address, 7},    {"eos_char", eos_char, 13},
               {"ren_mode", ren_mode, 1},           {"static_ip_mode", static_ip_mode, 1}};
  for (const auto &word : words) {
    int32_t value = word.value;
    const int32_t written = word.setting(1, &value);
    value = -1;
    const int32_t read = word.setting(0, &value);
    if (written != 0 || read != 0 || value != word.value)
      std::printf("%s: write %d, read %d, value %d\n", word.name, static_cast<int>(written), static_cast<int>(read),
                  static_cast<int>(value));
    CHECK(written == 0 && read == 0 && value == word.value);
  }
  int32_t refused = 300;
  CHECK_EQ(eos_char(1, &refused), 5);
  refused = 2;
  CHECK_EQ(system_controller(1, &refused), 5);
  uint32_t address = 0xC0A8000Au;  // 192.168.0.10
  CHECK_EQ(ip_number(1, &address), 0);
  address = 0;
  CHECK_EQ(ip_number(0, &address), 0);
  CHECK_EQ(address, 0xC0A8000Au);
  disconnectEth488();

  lanrpc_session *session = nullptr;
  CHECK_EQ(lanrpc_open(host, nullptr, &session), LANRPC_OK);
  uint32_t value = 0;
  CHECK_EQ(lanrpc_get_setting(session, "comm_timeout", &value), LANRPC_OK);
  CHECK_EQ(value, 1234u);
  CHECK_EQ(lanrpc_get_setting(session, "no_such_setting", &value), LANRPC_E_UNKNOWN_NAME);
  lanrpc_close(session);
}

// The unit's identity fields and error log.
void identity(const char *host, const char *) {
  CHECK_EQ(initEth488(host), 1);
  char text[1100] = {};
  CHECK_EQ(idnReply(text), 0);
  CHECK_TEXT(std::string(text).substr(0, std::strlen(kIdentity)), kIdentity);
  char serial[9] = {};
  CHECK_EQ(serial_number(0, serial), 0);
  CHECK_TEXT(std::string(serial).substr(0, 6), "123456");
  char mac[13] = {};
  CHECK_EQ(mac_address(0, mac), 0);
  CHECK_TEXT(mac, "000A1B2C3D4E");
  char revision[1100] = {};
  CHECK_EQ(fw_revision(0, revision), 0);
  CHECK_TEXT(revision, "01.09");
  int32_t logCount = -1;
  int32_t log[270];
  CHECK_EQ(errorLogger(&logCount, log), 0);
  CHECK(logCount >= 0 && logCount <= 270);
  disconnectEth488();
  CHECK_EQ(idnReply(text), 6);  // configuration channel closed
}

std::atomic<int32_t> progressCalls{0};
std::atomic<int32_t> progressDone{0};
std::atomic<int32_t> progressTotal{0};
void LANRPC_CALL onProgress(void *context, int32_t done, int32_t total) {
  if (context == &progressCalls) progressCalls.fetch_add(1);
  progressDone = done;
  progressTotal = total;
}

// Flash of an image file (ARGUMENT, a path relative to the working
// folder) into area 1, once through each family; the caller compares what
// the unit stored with the file.
void flash(const char *host, const char *image) {
  if (image == nullptr) {
    std::printf("flash needs the image's path\n");
    ++failures;
    return;
  }
  std::ifstream file(image, std::ios::binary | std::ios::ate);
  const auto size = static_cast<int32_t>(file.tellg());
  CHECK(size > 0);
  CHECK_EQ(initEth488(host), 1);
  CHECK_EQ(flash_file(1, image), 0);
  CHECK_EQ(flash_file(1, "no-such-image.bin"), 5);
  CHECK_EQ(flash_file(7, image), 5);
  disconnectEth488();
  CHECK_EQ(flash_file(1, image), 6);  // configuration channel closed

  lanrpc_session *session = nullptr;
  CHECK_EQ(lanrpc_open(host, nullptr, &session), LANRPC_OK);
  CHECK_EQ(lanrpc_flash_file(session, 101, image, onProgress, &progressCalls), LANRPC_OK);
  CHECK(progressCalls.load() > 0);
  CHECK_EQ(progressDone.load(), progressTotal.load());
  CHECK(progressTotal.load() >= size);
  lanrpc_close(session);
}

std::atomic<int32_t> requests{0};
std::string lastHandle;
void LANRPC_CALL onRequest(const char *handle, int32_t length) {
  lastHandle.assign(handle, static_cast<size_t>(length));
  requests.fetch_add(1);
}
std::atomic<int32_t> sessionRequests{0};
void LANRPC_CALL onSessionRequest(void *context, const char *, int32_t) {
  if (context == &sessionRequests) sessionRequests.fetch_add(1);
}

// Service requests: the unit connects back to the listener of the Wine
// process and raises one request per enable; the listener thread calls the
// callback and ends when the channel is torn down.
void srq(const char *host, const char *) {
  setReplyTimeout(5000);
  int32_t lid = -1;
  CHECK_EQ(create_link(host, 0, 0, 0, &lid), 0);
  CHECK_EQ(create_intr_chan(), 0);
  CHECK_EQ(create_intr_chan(), 29);  // already there
  const char handle[] = {'w', 'i', 'n', '\0', '\xFF'};
  CHECK_EQ(device_enable_srq(lid, handle, 5, onRequest), 0);
  CHECK(waitFor([] { return requests.load() > 0; }, 5000));
  CHECK_EQ(requests.load(), 1);
  CHECK(lastHandle == std::string(handle, 5));
  CHECK_EQ(device_enable_srq(lid, handle, 41, onRequest), 5);
  // The unit does not answer the first tear-down and keeps its end of the
  // channel open: the listener, blocked in a receive, is woken by the
  // library's own close, and destroy_intr_chan returns within its bound.
  setReplyTimeout(1000);
  const auto start = std::chrono::steady_clock::now();
  CHECK_EQ(destroy_intr_chan(), 2);
  CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
  CHECK_EQ(destroy_intr_chan(), 0);  // none left: nothing sent
  CHECK_EQ(create_link(host, 0, 0, 0, &lid), 0);  // the connection opened afresh
  CHECK_EQ(create_intr_chan(), 0);                // and the channel set up again
  CHECK_EQ(destroy_intr_chan(), 0);
  disconnectEth488();

  lanrpc_session *session = nullptr;
  CHECK_EQ(lanrpc_open(host, nullptr, &session), LANRPC_OK);
  CHECK_EQ(lanrpc_link(session, 0, 0, 0, &lid), LANRPC_OK);
  CHECK_EQ(lanrpc_srq_enable(session, lid, "s1", 2, onSessionRequest, &sessionRequests), LANRPC_OK);
  CHECK(waitFor([] { return sessionRequests.load() > 0; }, 5000));
  lanrpc_close(session);  // ends its listener too
}

// Broadcast discovery from the Wine process's namespace, which has two
// networks, each joined by a veth pair to a unit of its own: HOST on the
// first, and ARGUMENT "IFNAME:OTHER" names the first network's interface
// (the system's name of the veth end) and the unit on the second. Every
// interface's query finds its own network's unit; a search through one
// interface finds that network's alone.
void discovery(const char *host, const char *argument) {
  const std::string names = argument != nullptr ? argument : "";
  const size_t colon = names.find(':');
  if (colon == std::string::npos) {
    std::printf("discovery needs IFNAME:OTHER\n");
    ++failures;
    return;
  }
  const std::string interfaceName = names.substr(0, colon);
  const std::string other = names.substr(colon + 1);
  const auto sorted = [](std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  const std::vector<std::string> both = sorted({host, other});

  char text[16];
  std::memset(text, '#', sizeof text);
  CHECK_EQ(findLanrpcServer(0, text), 2);
  std::vector<std::string> found{std::string(text, strnlen(text, sizeof text))};
  CHECK_EQ(findLanrpcServer(1, text), 2);
  found.emplace_back(text, strnlen(text, sizeof text));
  CHECK(sorted(found) == both);
  CHECK_EQ(findLanrpcServer(2, text), -1);

  char addresses[4][16] = {};
  int32_t count = -1;
  CHECK_EQ(lanrpc_discover(nullptr, 400, addresses, 4, &count), LANRPC_OK);
  CHECK_EQ(count, 2);
  CHECK(sorted({addresses[0], addresses[1]}) == both);

  count = -1;
  std::memset(addresses, 0, sizeof addresses);
  CHECK_EQ(lanrpc_discover(interfaceName.c_str(), 400, addresses, 4, &count), LANRPC_OK);
  CHECK_EQ(count, 1);
  CHECK_TEXT(addresses[0], host);
  CHECK_EQ(lanrpc_discover("no-such-interface", 100, addresses, 4, &count), LANRPC_E_INTERFACE);

  // A session bound to the first network's interface reaches its unit
  // from that interface's address, and not the other network's unit.
  lanrpc_options bound{};
  bound.size = sizeof bound;
  bound.connect_timeout_ms = 1000;
  bound.bind_interface = interfaceName.c_str();
  lanrpc_session *session = nullptr;
  CHECK_EQ(lanrpc_open(host, &bound, &session), LANRPC_OK);
  char idn[128] = {};
  CHECK_EQ(lanrpc_idn(session, idn, sizeof idn), LANRPC_OK);
  CHECK_TEXT(std::string(idn).substr(0, std::strlen(kIdentity)), kIdentity);
  lanrpc_close(session);
  session = nullptr;
  CHECK(lanrpc_open(other.c_str(), &bound, &session) != LANRPC_OK);
  CHECK(session == nullptr);
}

const struct {
  const char *name;
  void (*run)(const char *host, const char *argument);
} kAreas[] = {{"connection", connection}, {"timeout", timeout},   {"links", links},
              {"device", device},         {"settings", settings}, {"identity", identity},
              {"flash", flash},           {"srq", srq},           {"discovery", discovery}};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 || argc > 4) {
    std::printf("usage: wintest AREA HOST [ARGUMENT]\n");
    return 2;
  }
  for (const auto &area : kAreas) {
    if (std::strcmp(area.name, argv[1]) != 0) continue;
    area.run(argv[2], argc > 3 ? argv[3] : nullptr);
    std::printf("%s: %s\n", area.name, failures == 0 ? "passed" : "FAILED");
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
  }
  std::printf("no area %s\n", argv[1]);
  return 2;
}
