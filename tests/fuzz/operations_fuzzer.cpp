// Every operation of the library against a fake peer on a socketpair that
// reads each call record and answers it with the next record of the input:
// the results each operation takes from a reply, and what it does with a
// reply that is short, rejected, late or missing. The layout of an input is
// in operation_list.h.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_peer.h"
#include "lanrpc.h"
#include "operation_list.h"
#include "rpc/state.h"

namespace {

using fuzz::Operation;

// While the peer holds a channel open without answering, the library waits
// this long for each reply it will not get.
constexpr int32_t kHeldReplyTimeoutMs = 5;

// Device flags and limits of lanrpc.h.
constexpr int32_t kMaxReadReply = 1076;
// The checks below expect device_write to refuse longer text with 5 and send nothing; lengths of 0
// to 1199 reach both sides.
constexpr size_t kMaxWriteText = 1129;
// sendCmd is expected to refuse an empty string, or one longer than this, with -1 and send
// nothing; lengths of 0 to 139 are tried.
constexpr size_t kMaxCommandBytes = 128;
// Handle lengths run to kMaxHandle + 1, so exactly one length (41) is over the limit and must be
// refused with 5.
constexpr int32_t kMaxHandle = 40;
constexpr size_t kTextRoom = 33;        // interface name, host name
constexpr size_t kLongTextRoom = 1081;  // revision, identification
// This is the capacity given to errorLogger; the count it reports must stay within it.
constexpr int32_t kMaxLogValues = 270;

// Holds the decoded four-byte header. Each operation slices the 16-bit argument differently, and
// many pass it whole as the link id.
struct Input {
  Operation operation;
  uint8_t flags;
  uint16_t arg;
  bool flag(uint8_t bit) const { return (flags & bit) != 0; }
  int32_t direction() const { return flag(fuzz::kFlagWrite) ? 1 : 0; }
};

// Selects which socket the fake peer answers on for an operation.
enum class Channel { Core, Abort, Config, Portmap };

// device_abort and initEth488 lie inside the core range but use their own channels, so they are
// picked out before the range test. destroy_intr_chan, listed after flash_file, is named
// explicitly as core.
Channel channelOf(Operation operation) {
  switch (operation) {
    case Operation::device_abort: return Channel::Abort;
    case Operation::initEth488: return Channel::Portmap;
    case Operation::destroy_intr_chan: return Channel::Core;
    default: break;
  }
  // The configuration program's operations follow the core ones.
  return operation >= Operation::interface_name && operation <= Operation::flash_file ? Channel::Config
                                                                                       : Channel::Core;
}

// The files flash_file sends.
std::string smallImage;
// Both paths are set by prepareFiles; kFlagOptionA makes flash_file send the 1500-byte one rather
// than the 100-byte one.
std::string twoRecordImage;

// Writes a fixed byte pattern, seed plus 7 per position wrapped to a byte: seed 0x11 gives 0x11,
// 0x18, 0x1F and so on. A file that cannot be created fails the FUZZ_CHECK.
void writeFile(const std::string &path, size_t size, uint8_t seed) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  for (size_t i = 0; i < size; ++i) std::fputc(static_cast<uint8_t>(seed + i * 7), file);
  std::fclose(file);
}

// The images are written once per process into the scratch directory; the static flag keeps later
// inputs from rewriting them.
void prepareFiles() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  const std::string dir = fuzz::scratchDirectory();
  smallImage = dir + "/small.bin";
  twoRecordImage = dir + "/two.bin";
  writeFile(smallImage, 100, 0x11);
  writeFile(twoRecordImage, 1500, 0x5A);
}

// A do-nothing callback handed to device_enable_srq.
void LANRPC_CALL srqCallback(const char *, int32_t) {}

// True when a NUL lies within the first room bytes, meaning the text ends inside that space.
bool hasNul(const char *text, size_t room) { return std::memchr(text, 0, room) != nullptr; }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Runs the operation and returns its result; `nothingSent` is set when the
// operation must have refused its arguments without a call.
int32_t run(const Input &in, bool &nothingSent) {
  int32_t result = 0;
  // The whole 16-bit argument doubles as the link id for the link operations.
  const auto lid = static_cast<int32_t>(in.arg);
  const int32_t direction = in.direction();
  switch (in.operation) {
    case Operation::create_link: {
      // An interface link at entry is released once the new link exists.
      if (in.flag(fuzz::kFlagOptionA)) lanrpc::defaultSession().ifLink = 7;
      // Option B sets a named interface of (arg >> 11) * 4 + 5 characters, capped at kIfNameSize -
      // 1. For example, arg 0x1800 gives 3 * 4 + 5 = 17 'g's.
      if (in.flag(fuzz::kFlagOptionB)) {
        lanrpc::defaultSession().useIfName = true;
        const size_t length = std::min<size_t>((in.arg >> 11) * 4u + 5u, lanrpc::kIfNameSize - 1);
        std::memset(lanrpc::defaultSession().gpibIfName, 'g', length);
        lanrpc::defaultSession().gpibIfName[length] = '\0';
      }
      int32_t linkId = -12345;
      // Bits 0-5 and 6-10 of the argument are the two numeric arguments, and the write flag
      // chooses 1000 or 0 for the third.
      result = create_link("127.0.0.1", in.arg & 0x3F, (in.arg >> 6) & 0x1F,
                                         in.flag(fuzz::kFlagWrite) ? 1000 : 0, &linkId);
      if (result != 0) FUZZ_CHECK(linkId == -12345);  // the id is stored on success only
      break;
    }
    case Operation::destroy_link: result = destroy_link(lid); break;
    case Operation::device_write: {
      // The whole flags byte goes through as device_write's flags, so every combination of its
      // bits is tried.
      const std::string text(in.arg % 1200u, 'w');
      result = device_write(lid, in.flags, text.c_str());
      if (text.size() > kMaxWriteText) {
        FUZZ_CHECK(result == 5);
        nothingSent = true;
      }
      break;
    }
    case Operation::device_read: {
      const int32_t room = in.arg % 1200;
      auto buffer = std::make_unique<char[]>(static_cast<size_t>(room));
      // With the write flag, a count of -1 must be refused with 5 and nothing sent. Otherwise the
      // returned count must fit both the room and kMaxReadReply.
      int32_t count = in.flag(fuzz::kFlagWrite) ? -1 : room;
      // Options A and B add the two read flags independently, giving all four combinations.
      const int32_t flags = (in.flag(fuzz::kFlagOptionA) ? LANRPC_FLAG_TERMCHRSET : 0) |
                            (in.flag(fuzz::kFlagOptionB) ? LANRPC_FLAG_WAITLOCK : 0);
      result = device_read(lid, flags, buffer.get(), &count, '\n');
      if (in.flag(fuzz::kFlagWrite)) {
        FUZZ_CHECK(result == 5);
        nothingSent = true;
      } else {
        FUZZ_CHECK(count >= 0 && count <= room && count <= kMaxReadReply);
      }
      break;
    }
    case Operation::device_readstb: {
      // The status starts outside 0-255, so a success that never stored one fails the check.
      int16_t status = -1;
      result = device_readstb(lid, &status);
      if (result == 0) FUZZ_CHECK(status >= 0 && status <= 255);
      break;
    }
    case Operation::device_trigger: result = device_trigger(lid); break;
    case Operation::device_clear: result = device_clear(lid); break;
    case Operation::device_remote: result = device_remote(lid); break;
    case Operation::device_local: result = device_local(lid); break;
    case Operation::device_lock:
      result = device_lock(lid, in.flag(fuzz::kFlagWrite) ? LANRPC_FLAG_WAITLOCK : 0, 1000);
      break;
    case Operation::device_unlock: result = device_unlock(lid); break;
    case Operation::device_abort: result = device_abort(lid); break;
    case Operation::device_enable_srq: {
      const int32_t length = in.arg % (kMaxHandle + 2);
      // The handle is filled but has no terminator, so only the explicit length describes it; a
      // length of 0 is allowed.
      auto handle = std::make_unique<char[]>(static_cast<size_t>(length));
      std::memset(handle.get(), 'h', static_cast<size_t>(length));
      result = device_enable_srq(lid, handle.get(), length, srqCallback);
      if (length > kMaxHandle) {
        FUZZ_CHECK(result == 5);
        nothingSent = true;
      }
      break;
    }
    case Operation::queryBusStatus: {
      int32_t value = -1;
      // The first argument is fixed at 1 and the whole argument is the second; on success the
      // value must fit in 16 bits.
      result = queryBusStatus(1, in.arg, &value);
      if (result == 0) FUZZ_CHECK(value >= 0 && value <= 0xFFFF);
      break;
    }
    case Operation::sendIFC: result = sendIFC(lid); break;
    case Operation::sendCmd: {
      const std::string bytes(in.arg % 140u, 'c');
      result = sendCmd(1, bytes.c_str());
      if (bytes.empty() || bytes.size() > kMaxCommandBytes) {
        FUZZ_CHECK(result == -1);
        nothingSent = true;
      }
      break;
    }
    case Operation::setATN: result = setATN(lid, direction); break;
    case Operation::setREN: result = setREN(lid, direction); break;
    case Operation::busAddress: {
      int32_t address = -1;
      result = busAddress(lid, &address);
      if (result == 0) FUZZ_CHECK(address >= 0 && address <= 0xFFFF);
      break;
    }
    case Operation::setBusAddress: result = setBusAddress(lid, in.arg); break;
    case Operation::findListeners: {
      std::vector<int16_t> addresses;
      // arg: bits 0-2 how many addresses, 3-8 the first (modulo 34, so
      // that some are out of range), 9-11 the room for results.
      const int first = (in.arg >> 3) & 0x3F;
      // Addresses step by 3 from first, modulo 34, so 31 to 33 appear as out-of-range entries. For
      // example, first 30 with count 3 gives 30, 33, 2, and -1 then closes the list.
      for (int i = 0; i < (in.arg & 7); ++i) addresses.push_back(static_cast<int16_t>((first + 3 * i) % 34));
      addresses.push_back(-1);
      // Option A passes -1 results. The room is max(maxResults, 0) + 1 to keep a slot for the -1
      // terminator: maxResults 3 gives 4 slots.
      const int32_t maxResults = in.flag(fuzz::kFlagOptionA) ? -1 : (in.arg >> 9) & 7;
      const size_t room = static_cast<size_t>(std::max(maxResults, 0)) + 1;
      auto results = std::make_unique<int16_t[]>(room);
      // This pattern would fail the entry checks, so a results[0] that still holds it means
      // nothing was written.
      constexpr int16_t kUntouched = 0x5555;
      std::fill(results.get(), results.get() + room, kUntouched);
      result = findListeners(1, addresses.data(), results.get(), maxResults);
      // Untouched when the search did not start (the lock or the own
      // address failed); else terminated within the room, every entry a
      // listener's address.
      if (results[0] != kUntouched) {
        size_t end = 0;
        while (end < room && results[end] != -1) {
          const auto entry = static_cast<uint16_t>(results[end]);
          // Each entry has a primary address of 0 to 30 in its low byte, and a high byte of either
          // 0 or a secondary in 0x60-0x7E.
          const unsigned high = entry >> 8;
          FUZZ_CHECK((entry & 0xFF) <= 30);
          FUZZ_CHECK(high == 0 || (high >= 0x60 && high <= 0x7E));
          ++end;
        }
        // The terminator must be found inside the room, never past it.
        FUZZ_CHECK(end < room);
      }
      break;
    }
    case Operation::devPresent: {
      int32_t present = -7;
      // Primary and secondary take five bits each (0 to 31), so the value 31 drives the -2
      // refusal.
      const int32_t primary = in.arg & 0x1F;
      const int32_t secondary = (in.arg >> 5) & 0x1F;
      result = devPresent(1, &present, primary, secondary);
      // present keeps -7 on any failure because it is written on success only.
      if (result != 0) FUZZ_CHECK(present == -7);
      if (primary > 30 || secondary > 30) {
        FUZZ_CHECK(result == -2);
        nothingSent = true;
      }
      break;
    }
    case Operation::initEth488: {
      result = initEth488("127.0.0.1");
      FUZZ_CHECK(result >= 0 && result <= 2);
      if (result != 0) FUZZ_CHECK(lanrpc::defaultSession().eth488Open && coreSock != -1);
      break;
    }
    case Operation::interface_name:
    case Operation::hostname: {
      // A write sends 0 to 39 'n's and a read starts empty. The buffer is at least kTextRoom, so a
      // read has its 33 bytes, and lengths over 32 must be refused with 5.
      const size_t length = direction == 1 ? in.arg % 40u : 0;
      const size_t room = std::max(kTextRoom, length + 1);
      auto text = std::make_unique<char[]>(room);
      std::memset(text.get(), 'n', length);
      text[length] = '\0';
      result = in.operation == Operation::hostname ? hostname(direction, text.get())
                                                                 : interface_name(direction, text.get());
      // A read leaves at most 32 characters and a NUL.
      if (direction == 0) FUZZ_CHECK(hasNul(text.get(), kTextRoom));
      if (length > 32) {
        FUZZ_CHECK(result == 5);
        nothingSent = true;
      }
      break;
    }
    case Operation::reload_config: result = reload_config(); break;
    case Operation::reload_factory: result = reload_factory(); break;
    case Operation::commit_config: result = commit_config(); break;
    case Operation::reboot: result = reboot(); break;
    case Operation::fw_revision: {
      auto text = std::make_unique<char[]>(kLongTextRoom);
      // The revision text has 0 to 11 characters; after either direction it must still end within
      // kLongTextRoom.
      const size_t length = in.arg % 12u;
      std::memset(text.get(), 'r', length);
      text[length] = '\0';
      result = fw_revision(direction, text.get());
      FUZZ_CHECK(hasNul(text.get(), kLongTextRoom));
      break;
    }
    case Operation::idnReply: {
      auto text = std::make_unique<char[]>(kLongTextRoom);
      // Whatever the reply, the text must stay terminated within kLongTextRoom.
      std::strcpy(text.get(), "old");
      result = idnReply(text.get());
      FUZZ_CHECK(hasNul(text.get(), kLongTextRoom));
      break;
    }
    case Operation::errorLogger: {
      auto values = std::make_unique<int32_t[]>(kMaxLogValues);
      // The count starts at -1, so a count that is never written fails the range check.
      int32_t count = -1;
      result = errorLogger(&count, values.get());
      FUZZ_CHECK(count >= 0 && count <= kMaxLogValues);
      break;
    }
    case Operation::serial_number: {
      auto serial = std::make_unique<char[]>(8);
      // These are eight digits with no terminator, rotated by the argument: arg 3 gives 34567890.
      for (size_t i = 0; i < 8; ++i) serial[i] = static_cast<char>('0' + (in.arg + i) % 10);
      result = serial_number(direction, serial.get());
      break;
    }
    case Operation::mac_address: {
      auto text = std::make_unique<char[]>(13);
      // The text is ten fixed digits plus the argument's low byte, so arg 0x1AB gives
      // 0123456789ab. After either direction it must still be 12 hex digits and a NUL.
      std::snprintf(text.get(), 13, "0123456789%02x", in.arg & 0xFF);
      result = mac_address(direction, text.get());
      FUZZ_CHECK(text[12] == '\0');
      for (size_t i = 0; i < 12; ++i) FUZZ_CHECK(isHex(text[i]));
      break;
    }
    case Operation::comm_timeout:
    case Operation::static_ip_mode:
    case Operation::keepalive:
    case Operation::gpib_address:
    case Operation::system_controller:
    case Operation::ren_mode:
    case Operation::eos_8bit_mode:
    case Operation::auto_eos_mode:
    case Operation::eos_active_mode:
    case Operation::eos_char:
    case Operation::agilent_mode:
    case Operation::activate6285: {
      using Setting = int32_t(LANRPC_CALL *)(int32_t, int32_t *);
      // The two tables are parallel: kOrder holds each operation at the index of its function in
      // kSettings, so the find gives the function to call.
      static constexpr Setting kSettings[] = {comm_timeout,    static_ip_mode, keepalive,     gpib_address,
                                              system_controller, ren_mode,     eos_8bit_mode, auto_eos_mode,
                                              eos_active_mode, eos_char,       agilent_mode,  activate6285};
      static constexpr Operation kOrder[] = {
          Operation::comm_timeout,  Operation::static_ip_mode, Operation::keepalive,       Operation::gpib_address,
          Operation::system_controller, Operation::ren_mode,   Operation::eos_8bit_mode,   Operation::auto_eos_mode,
          Operation::eos_active_mode, Operation::eos_char,     Operation::agilent_mode,    Operation::activate6285};
      const size_t index = static_cast<size_t>(std::find(std::begin(kOrder), std::end(kOrder), in.operation) - kOrder);
      // The argument is read as signed, so 0x8000 and above pass negative values; 0xFFFF gives -1.
      auto value = std::make_unique<int32_t>(static_cast<int16_t>(in.arg));
      result = kSettings[index](direction, value.get());
      break;
    }
    case Operation::ip_number:
    case Operation::netmask:
    case Operation::gateway: {
      // The low half comes from the argument: arg 0x0102 gives 0xC0A80102.
      auto value = std::make_unique<uint32_t>(0xC0A80000u | in.arg);
      const uint32_t before = *value;
      result = in.operation == Operation::ip_number ? ip_number(direction, value.get())
                             : in.operation == Operation::netmask ? netmask(direction, value.get())
                                                                  : gateway(direction, value.get());
      // An address comes back only on a read the unit accepted.
      if (direction == 1 || result != 0) FUZZ_CHECK(*value == before);
      break;
    }
    case Operation::addresses6285: {
      auto list = std::make_unique<uint16_t[]>(16);
      // Every slot starts at 0xEEEE; a read passes the list unchanged.
      std::fill(list.get(), list.get() + 16, uint16_t{0xEEEE});
      if (direction == 1) {
        // A write lists 0 to 15 entries. Each has primary ((arg >> 4) + i) % 31 and, with option
        // A, secondary 0x60 + i in the high byte, with 0xFFFF after the last.
        const unsigned entries = in.arg & 15u;
        for (unsigned i = 0; i < entries; ++i) {
          const unsigned primary = ((in.arg >> 4) + i) % 31u;
          const unsigned secondary = in.flag(fuzz::kFlagOptionA) ? (0x60u + i) << 8 : 0u;
          list[i] = static_cast<uint16_t>(secondary | primary);
        }
        if (in.flag(fuzz::kFlagOptionB)) list[0] = 0x5F01;  // no secondary address byte
        if (entries < 16) list[entries] = 0xFFFF;
      }
      result = addresses6285(direction, list.get());
      // The bad first entry exists only when at least one entry was written, hence the count test.
      if (direction == 1 && in.flag(fuzz::kFlagOptionB) && (in.arg & 15u) > 0) {
        FUZZ_CHECK(result == 5);
        nothingSent = true;
      }
      break;
    }
    case Operation::destroy_intr_chan: {
      // This is recorded before the call because the call closes the channel either way.
      const bool hadChannel = lanrpc::defaultSession().intrSock.load() != -1;
      result = destroy_intr_chan();
      // Closed whatever the result; without a channel nothing is sent.
      FUZZ_CHECK(lanrpc::defaultSession().intrSock.load() == -1);
      if (!hadChannel) {
        FUZZ_CHECK(result == 0);
        nothingSent = true;
      }
      break;
    }
    case Operation::flash_file: {
      // Six area values are cycled by the argument. Area 2, like option B's missing file, must be
      // refused with 5 without a call.
      static constexpr int32_t kAreas[] = {-1, 0, 1, 100, 101, 2};
      const int32_t area = kAreas[in.arg % 6u];
      const std::string path = in.flag(fuzz::kFlagOptionB)   ? std::string(fuzz::scratchDirectory()) + "/none"
                               : in.flag(fuzz::kFlagOptionA) ? twoRecordImage
                                                             : smallImage;
      result = flash_file(area, path.c_str());
      if (area == 2 || in.flag(fuzz::kFlagOptionB)) {
        FUZZ_CHECK(result == 5);
        nothingSent = true;
      }
      break;
    }
  }
  return result;
}

// LANRPC_FUZZ_VERBOSE set: each input's operation and result on stderr.
const bool verbose = std::getenv("LANRPC_FUZZ_VERBOSE") != nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Inputs shorter than the header carry no operation and are skipped.
  if (size < fuzz::kInputHeader) return 0;
  prepareFiles();
  // The selector wraps modulo the count, so every byte value names an operation. Bytes 2 and 3
  // form the argument, high byte first.
  const Input in{static_cast<Operation>(data[0] % fuzz::kOperationCount), data[1],
                 static_cast<uint16_t>(data[2] << 8 | data[3])};
  // Everything after the header is the peer's reply records, consumed one per call.
  const std::span<const uint8_t> replies(data + fuzz::kInputHeader, size - fuzz::kInputHeader);
  const bool holdOpen = fuzz::holdsOpen(in.flags);

  const auto started = std::chrono::steady_clock::now();
  fuzz::Session session;
  // Only held-open inputs shorten the reply timeout, so each unanswered call waits 5 ms.
  if (holdOpen) setReplyTimeout(kHeldReplyTimeoutMs);
  // Reply xids are rewritten unless kFlagKeepXid asks to keep them as written.
  fuzz::Responder respond = fuzz::repliesFrom(replies, !in.flag(fuzz::kFlagKeepXid));
  switch (channelOf(in.operation)) {
    case Channel::Core:
      session.markConnected();
      session.serve(coreSock, respond, holdOpen);
      // A new link opens the abort channel unless it is open: it is.
      if (in.operation == Operation::create_link) session.hold(abortSock);
      // An interrupt channel whose listener waits for a request, unless
      // the input says there is none.
      if (in.operation == Operation::destroy_intr_chan && !in.flag(fuzz::kFlagOptionA)) {
        FUZZ_CHECK(session.startInterruptChannel({}, true));
      }
      break;
    case Channel::Abort:
      session.markConnected();
      session.serve(abortSock, respond, holdOpen);
      break;
    case Channel::Config: session.serve(configSock, respond, holdOpen); break;
    case Channel::Portmap:
      // The portmapper channel answers; the core channel is open already
      // unless the input says otherwise (a core port then found cannot be
      // connected to: the guard refuses the socket).
      session.serve(rpcSock, respond, holdOpen);
      if (in.flag(fuzz::kFlagOptionA)) session.hold(coreSock);
      break;
  }

  // run sets this only for operations whose arguments must be refused locally.
  bool nothingSent = false;
  const int32_t result = run(in, nothingSent);
  // The peer is finished before its recorded calls are read below.
  session.finish();
  if (verbose) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    // The name is looked up with the same modulo as the operation, so the index is always within
    // kOperationNames.
    std::fprintf(stderr, "%s flags %02x arg %u: %d after %zu calls, %lld us\n",
                 fuzz::kOperationNames[data[0] % fuzz::kOperationCount], in.flags, in.arg, result,
                 session.calls(0).size(), static_cast<long long>(elapsed.count()));
  }
  // An operation refused locally must leave session.calls(0) empty.
  if (nothingSent) FUZZ_CHECK(session.calls(0).empty());
  return 0;
}
