// Writes the seed corpora of the fuzz targets: a handful of well-formed
// inputs for each, and a few at the edges the library tells apart. Built
// with the fuzz targets (fuzz_seeds); run as
//   fuzz_seeds tests/fuzz/corpus
// The files are rewritten in place; seeds of other origin (found inputs
// kept as regression seeds) are left alone.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "fake_peer.h"
#include "operation_list.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fuzz::Operation;

// Corpus directory from the command line; main sets it before any seed function runs, and write()
// puts each target's seeds under root/target.
std::filesystem::path root;

// Appends the word most significant byte first, so 0x8000001C becomes 80 00 00 1C, the byte order
// the fuzz targets read back with fuzz::wordAt.
void put(Bytes &bytes, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

// Takes the left side by value and appends to that copy, so chains like ok + docmd() + ndac1 build
// a new input left to right and leave their operands unchanged.
Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each word becomes four big-endian bytes, so words({0, 7, 42}) is 12 bytes.
Bytes words(std::initializer_list<uint32_t> list) {
  Bytes bytes;
  for (uint32_t word : list) put(bytes, word);
  return bytes;
}

// XDR opaque: length, bytes, padding.
Bytes opaque(const std::string &text) {
  Bytes bytes;
  put(bytes, static_cast<uint32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  // Rounds the length-plus-text up to a multiple of four with zero bytes: "hello\n" gives 4 + 6 =
  // 10 bytes, padded to 12.
  bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
  return bytes;
}

// The bytes go through a std::string only as chars, so zero bytes such as the leading 0x00 of a
// MAC address stay part of the content.
Bytes opaqueBytes(std::initializer_list<uint8_t> list) { return opaque(std::string(list.begin(), list.end())); }

// Reply header words after the mark: xid (the peer sets it), REPLY,
// accepted, null verifier, success.
Bytes header(uint32_t xid = 0, uint32_t replyStatus = 0) { return words({xid, 1, replyStatus, 0, 0, 0}); }

// One record of one fragment.
Bytes record(const Bytes &body) {
  Bytes bytes;
  // The mark's high bit flags the last fragment and its low 31 bits give the body length: header()
  // plus one result word is a 28-byte body, mark 0x8000001C.
  put(bytes, 0x80000000u | static_cast<uint32_t>(body.size()));
  return bytes + body;
}

// An accepted reply with these results.
Bytes reply(const Bytes &results) { return record(header() + results); }
// Results given as plain words, e.g. reply({0}) is a 28-byte body behind its mark.
Bytes reply(std::initializer_list<uint32_t> results) { return reply(words(results)); }

void write(const std::string &target, const std::string &name, const Bytes &bytes) {
  const std::filesystem::path dir = root / target;
  std::filesystem::create_directories(dir);
  // std::ios::trunc replaces a seed of the same name; files with other names in the directory are
  // left as they are.
  std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- operations --------------------------------------------------------

void operation(Operation op, const std::string &name, uint8_t flags, uint16_t arg, std::initializer_list<Bytes> replies) {
  // Input layout: operation index, flags, then the 16-bit argument high byte first (1130 gives
  // 0x04, 0x6A), followed by every reply record back to back.
  Bytes input = {static_cast<uint8_t>(op), flags, static_cast<uint8_t>(arg >> 8), static_cast<uint8_t>(arg)};
  for (const Bytes &r : replies) input = input + r;
  // The file name joins the operation's kOperationNames entry and the seed name with a dash, so
  // each operation's seeds sit side by side in one directory.
  write("operations_fuzzer", std::string(fuzz::kOperationNames[static_cast<size_t>(op)]) + "-" + name, input);
}

// Short names for the flag bits the operation seeds combine, e.g. kA | kB.
constexpr uint8_t kWrite = fuzz::kFlagWrite;
constexpr uint8_t kA = fuzz::kFlagOptionA;
constexpr uint8_t kB = fuzz::kFlagOptionB;

// A bus command's reply: no error, then data_out.
Bytes docmd(std::initializer_list<uint8_t> data = {}) { return reply(words({0}) + opaqueBytes(data)); }

void operationSeeds() {
  const Bytes ok = reply({0});
  operation(Operation::create_link, "ok", 0, 5, {reply({0, 3, 1234, 1024})});
  operation(Operation::create_link, "error", 0, 5, {reply({3})});
  // The argument packs 5 in the low bits and 2 from bit 6 up, 5 + 128 = 133; two replies follow,
  // the second one plain success.
  operation(Operation::create_link, "interface-link-released", kA | kB, 5 | 2 << 6, {reply({0, 4, 1234, 1024}), ok});
  operation(Operation::destroy_link, "ok", 0, 3, {ok});
  operation(Operation::destroy_link, "error", 0, 3, {reply({4})});
  operation(Operation::device_write, "ok", 0, 10, {reply({0, 10})});
  // An input with no reply record at all after its four header bytes.
  operation(Operation::device_write, "too-long", 0, 1130, {});
  operation(Operation::device_read, "ok", 0, 100, {reply(words({0, 4}) + opaque("hello\n"))});
  operation(Operation::device_read, "more-than-room", 0, 3, {reply(words({0, 4}) + opaque("0123456789"))});
  operation(Operation::device_read, "error", 0, 100, {reply({15})});
  operation(Operation::device_read, "wrong-xid", fuzz::kFlagKeepXid, 100, {reply(words({0, 4}) + opaque("x"))});
  operation(Operation::device_readstb, "ok", 0, 3, {reply({0, 0x42})});
  operation(Operation::device_trigger, "ok", 0, 3, {ok});
  operation(Operation::device_clear, "ok", 0, 3, {ok});
  operation(Operation::device_remote, "ok", 0, 3, {ok});
  operation(Operation::device_local, "ok", 0, 3, {ok});
  operation(Operation::device_lock, "ok", kWrite, 3, {ok});
  operation(Operation::device_lock, "locked", 0, 3, {reply({11})});
  operation(Operation::device_unlock, "ok", 0, 3, {ok});
  operation(Operation::device_abort, "ok", 0, 3, {ok});
  operation(Operation::device_enable_srq, "ok", 0, 8, {ok});
  operation(Operation::device_enable_srq, "disable", 0, 0, {ok});
  operation(Operation::queryBusStatus, "ok", 0, 1, {docmd({0, 1})});
  operation(Operation::queryBusStatus, "one-byte", 0, 3, {docmd({1})});
  operation(Operation::sendIFC, "ok", 0, 1, {docmd()});
  operation(Operation::sendCmd, "ok", 0, 4, {docmd({0x3F, 0x5F, 0x55, 0x25})});
  operation(Operation::setATN, "ok", kWrite, 1, {docmd()});
  operation(Operation::setREN, "ok", kWrite, 1, {docmd()});
  operation(Operation::busAddress, "ok", 0, 1, {docmd({0, 21})});
  operation(Operation::setBusAddress, "ok", 0, 21, {docmd()});
  // One address (5), room for two results: lock, own address, the group
  // probe and the primary probe (command, ATN, NDAC each), unlock.
  const Bytes ndac1 = docmd({0, 1});
  const Bytes ndac0 = docmd({0, 0});
  // The argument packs 1, then 5 from bit 3 and 2 from bit 9: 1 + 40 + 1024 = 1065; the nine
  // replies follow the order given in the comment above.
  operation(Operation::findListeners, "found", 0, 1 | 5 << 3 | 2 << 9,
            {ok, docmd({0, 21}), docmd(), docmd(), ndac1, docmd(), docmd(), ndac1, ok});
  operation(Operation::findListeners, "none", 0, 1 | 5 << 3 | 2 << 9, {ok, docmd({0, 21}), docmd(), docmd(), ndac0, ok});
  // Answers at secondary address 3 only: every secondary address is tried.
  Bytes scan = ok + docmd({0, 21}) + docmd() + docmd() + ndac1 + docmd() + docmd() + ndac0;
  // Adds 31 probe triples for k = 0 to 30, with NDAC set only when k is 3, after the primary probe
  // has answered with NDAC clear.
  for (int k = 0; k <= 30; ++k) scan = scan + docmd() + docmd() + (k == 3 ? ndac1 : ndac0);
  operation(Operation::findListeners, "secondary-only", 0, 1 | 5 << 3 | 2 << 9, {scan + ok});
  operation(Operation::devPresent, "present", 0, 5, {docmd({0, 21}), docmd(), docmd(), ndac1});
  operation(Operation::devPresent, "secondary", 0, 5 | 3 << 5, {docmd({0, 21}), docmd(), docmd(), ndac0});
  operation(Operation::initEth488, "core-open", kA, 0, {reply({5556})});
  operation(Operation::initEth488, "lookups", 0, 0, {reply({1024}), reply({5556})});
  operation(Operation::interface_name, "read", 0, 0, {reply(words({0}) + opaque("gpib0"))});
  operation(Operation::interface_name, "write", kWrite, 5, {ok});
  operation(Operation::hostname, "read", 0, 0, {reply(words({0}) + opaque("unit-6240"))});
  operation(Operation::hostname, "read-long", 0, 0, {reply(words({0}) + opaque(std::string(40, 'h')))});
  operation(Operation::reload_config, "ok", 0, 0, {ok});
  operation(Operation::reload_factory, "ok", 0, 0, {ok});
  operation(Operation::commit_config, "ok", 0, 0, {ok});
  operation(Operation::reboot, "ok", 0, 0, {ok});
  operation(Operation::reboot, "refused", 0, 0, {reply({1})});
  operation(Operation::fw_revision, "read", 0, 0, {reply(words({0}) + opaque(std::string("180618\0", 7)))});
  operation(Operation::fw_revision, "write", kWrite, 6, {reply(words({0}) + opaque("180618"))});
  operation(Operation::idnReply, "ok", 0, 0, {reply(words({0}) + opaque("MODEL 6240,0,A1"))});
  operation(Operation::idnReply, "failed", 0, 0, {record(header(0, 1) + words({7}))});
  operation(Operation::errorLogger, "ok", 0, 0, {reply({0, 3, 10, 20, 30})});
  operation(Operation::serial_number, "read", 0, 0, {reply(words({0}) + opaque("12345678"))});
  operation(Operation::serial_number, "write", kWrite, 0, {reply(words({0}) + opaque("12345678"))});
  operation(Operation::mac_address, "read", 0, 0, {reply(words({0}) + opaqueBytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}))});
  operation(Operation::comm_timeout, "read", 0, 0, {reply({0, 3000})});
  operation(Operation::static_ip_mode, "write", kWrite, 1, {reply({0, 1})});
  operation(Operation::ip_number, "read", 0, 0, {reply({0, 0x0A000002})});
  operation(Operation::ip_number, "refused", 0, 0, {reply({2, 0x0A000002})});
  operation(Operation::netmask, "read", 0, 0, {reply({0, 0xFFFFFF00})});
  operation(Operation::gateway, "read", 0, 0, {reply({0, 0x0A000001})});
  operation(Operation::keepalive, "read", 0, 0, {reply({0, 60})});
  operation(Operation::gpib_address, "write", kWrite, 21, {reply({0, 21})});
  operation(Operation::system_controller, "read", 0, 0, {reply({0, 1})});
  operation(Operation::ren_mode, "read", 0, 0, {reply({0, 1})});
  operation(Operation::eos_8bit_mode, "read", 0, 0, {reply({0, 0})});
  operation(Operation::auto_eos_mode, "read", 0, 0, {reply({0, 1})});
  operation(Operation::eos_active_mode, "read", 0, 0, {reply({0, 0})});
  operation(Operation::eos_char, "write", kWrite, 10, {reply({0, 10})});
  operation(Operation::agilent_mode, "read", 0, 0, {reply({0, 0})});
  operation(Operation::activate6285, "read", 0, 0, {reply({0, 1})});
  Bytes entries;
  // Sixteen word pairs: the first three are (5, 255), (6, 2), (7, 255) and the other thirteen are
  // (255, 255).
  for (uint32_t i = 0; i < 16; ++i) entries = entries + (i < 3 ? words({5 + i, i == 1 ? 2u : 255u}) : words({255, 255}));
  operation(Operation::addresses6285, "read", 0, 0, {reply(words({0}) + entries)});
  // The argument packs 3 in the low four bits and 4 above them: 3 + 64 = 67.
  operation(Operation::addresses6285, "write", kWrite, 3 | 4 << 4, {reply(words({0}) + entries)});
  operation(Operation::addresses6285, "write-refused", kWrite | kB, 3, {});
  operation(Operation::flash_file, "small", 0, 1, {ok, ok});
  operation(Operation::flash_file, "two-records", kA, 4, {ok, ok, ok});
  operation(Operation::flash_file, "second-refused", kA, 0, {ok, reply({1})});
  operation(Operation::destroy_intr_chan, "ok", 0, 0, {ok});
  operation(Operation::destroy_intr_chan, "error", 0, 0, {reply({23})});
  operation(Operation::destroy_intr_chan, "no-channel", kA, 0, {});
  // Out of replies: the peer holds the channel open and the library waits
  // out its reply bound.
  operation(Operation::device_readstb, "no-answer", fuzz::kFlagHoldOpen, 3, {});
  operation(Operation::comm_timeout, "no-answer", fuzz::kFlagHoldOpen, 0, {});
}

// ---- reply records ------------------------------------------------------

void replySeeds() {
  // Each reply seed is one control byte followed by the stream the peer sends.
  auto seed = [](const std::string &name, uint8_t control, const Bytes &stream) {
    write("rpc_reply_fuzzer", name, Bytes{control} + stream);
  };
  const Bytes body = header() + words({0, 7, 42});
  seed("accepted", 0, record(body));
  // body is 24 header bytes plus three words, 36 in all; it is split into a 16-byte fragment
  // without the last bit and a final fragment of the remaining 20 bytes.
  Bytes two = words({16});  // first fragment: 16 bytes, not last
  two.insert(two.end(), body.begin(), body.begin() + 16);
  put(two, 0x80000000u | static_cast<uint32_t>(body.size() - 16));
  two.insert(two.end(), body.begin() + 16, body.end());
  seed("two-fragments", 0, two);
  seed("denied", 0, record(header(0, 1) + words({0, 2})));
  seed("short", 0, record(words({0, 1, 0, 0})));
  // The first record's body is 24 + 1200 = 1224 bytes; a second, normal record follows it with the
  // xid kStartXid + 1.
  seed("oversized-then-next", 0x08, record(header() + Bytes(1200, 0xAB)) + record(header(fuzz::kStartXid + 1)));
  seed("wrong-xid", 0x01, record(header(0x12345678)));
  seed("core-channel", 0x02, record(body));
  // The mark claims more than arrives: the reply bound ends the wait.
  seed("held-incomplete", 0x06, words({0x80000000u | 100}) + header());
}

// ---- discovery ---------------------------------------------------------

void discoverySeeds() {
  // Builds one datagram in the discovery fuzzer's layout: the 16-bit stated length high byte
  // first, the four sender octets in the order given, then the bytes.
  auto datagram = [](uint16_t length, std::initializer_list<uint8_t> sender, const Bytes &bytes) {
    Bytes d = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    d.insert(d.end(), sender.begin(), sender.end());
    return d + bytes;
  };
  // 24 header bytes plus a nonzero port word at offset 24: 28 bytes, which the discovery fuzzer
  // counts as an answer with a port.
  const Bytes answer = header() + words({1024});
  // Port word 0: the discovery fuzzer expects takeAnswer not to list this sender.
  const Bytes noPort = header() + words({0});
  write("discovery_fuzzer", "one", datagram(28, {10, 1, 2, 3}, answer));
  write("discovery_fuzzer", "two-and-a-repeat",
        datagram(28, {10, 1, 2, 3}, answer) + datagram(28, {10, 1, 2, 4}, answer) + datagram(28, {10, 1, 2, 3}, answer));
  write("discovery_fuzzer", "no-port", datagram(28, {10, 1, 2, 5}, noPort));
  // Only 20 of the 28 bytes are stated and sent, below the answer size, so nothing is listed.
  write("discovery_fuzzer", "too-short", datagram(20, {10, 1, 2, 6}, Bytes(answer.begin(), answer.begin() + 20)));
  // Longer than the receive keeps: only the first 28 bytes are read.
  write("discovery_fuzzer", "long", datagram(60, {10, 1, 2, 7}, answer + Bytes(32, 0xEE)));
}

// ---- interrupt records --------------------------------------------------

Bytes srqCall(const std::string &handle, uint32_t claimed) {
  // Ten header words make 40 bytes, so the claimed handle length lands at body offset 40 and the
  // handle at 44, where the interrupt fuzzer reads them; the end is padded to a multiple of four.
  Bytes body = words({7, 0, 2, 395185, 1, 30, 0, 0, 0, 0});
  put(body, claimed);
  body.insert(body.end(), handle.begin(), handle.end());
  body.resize((body.size() + 3) & ~size_t{3}, 0);
  return body;
}

void interruptSeeds() {
  auto seed = [](const std::string &name, uint8_t control, const Bytes &stream) {
    write("intr_records_fuzzer", name, Bytes{control} + stream);
  };
  // "srq-1" gives a body of 40 + 4 + 5 = 49 bytes, padded to 52.
  const Bytes first = srqCall("srq-1", 5);
  seed("one", 0, record(first));
  seed("two", 0, record(first) + record(srqCall("second handle", 13)));
  // The same 52-byte body cut into a 20-byte fragment and a final 32-byte one; the listener must
  // join them and deliver one handle.
  Bytes cut = words({20});
  cut.insert(cut.end(), first.begin(), first.begin() + 20);
  put(cut, 0x80000000u | static_cast<uint32_t>(first.size() - 20));
  cut.insert(cut.end(), first.begin() + 20, first.end());
  seed("fragments", 0, cut);
  // The body is 40 + 4 + 2 = 46, padded to 48, so expectedHandles takes min(40, 48 − 44) = 4
  // bytes: "ab" and two zero bytes.
  seed("claims-more", 0, record(srqCall("ab", 40)));
  // The middle record's 12-byte body is shorter than 44, so only the first record's handle is
  // expected and the third is never delivered.
  seed("then-too-short", 0, record(first) + record(words({1, 2, 3})) + record(first));
  // Control byte 1: the callback tears the channel down on its first call, so the expected handles
  // are cut to one.
  seed("closed-by-callback", 1, record(first) + record(first));
  // The body is 44 + 1300 = 1344 bytes, but only 1192 are kept, so the handle is clipped to 1148
  // bytes; the record after it must still deliver "srq-1".
  seed("oversized", 0, record(srqCall(std::string(1300, 'L'), 1300)) + record(first));
}

// ---- page lists ---------------------------------------------------------

void pageListSeeds() {
  // A page list seed is the list text itself, names separated by colons, with no control byte.
  auto seed = [](const std::string &name, const std::string &list) {
    write("page_list_fuzzer", name, Bytes(list.begin(), list.end()));
  };
  seed("one", "index.htm");
  seed("three", "index.htm:style.css:logo.gif");
  seed("empty-page", "empty.txt:index.htm");
  seed("ends-at-empty-name", "index.htm::logo.gif");
  seed("largest", "most.bin");
  seed("too-large", "full.bin");
  seed("together-too-large", "half.bin:half.bin");
  seed("folder", "folder");
  seed("missing", "index.htm:missing.htm");
  seed("slash", "../index.htm");
  // This seed and name-too-long differ in a name of 27 versus 28 bytes.
  seed("longest-name", std::string(27, 'n') + ":index.htm");
  seed("name-too-long", "index.htm:" + std::string(28, 'n'));
  seed("backslash", "back\\slash.htm");
  std::string many;
  // Thirty-three entries, each followed by a colon, so the list ends in ':'.
  for (int i = 0; i < 33; ++i) many += "empty.txt:";
  seed("thirty-three", many);
}

}  // namespace

int main(int argc, char **argv) {
  // Exactly one argument, the corpus root; anything else prints the usage and exits with status 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  root = argv[1];
  // Each function writes only its own target's subdirectory, so the order of these calls does not
  // matter.
  operationSeeds();
  replySeeds();
  discoverySeeds();
  interruptSeeds();
  pageListSeeds();
  return 0;
}
