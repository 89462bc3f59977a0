// getRpcReply on a socket whose peer writes the input: record marks,
// fragments, oversized and short records, and the reply header checks.
//
// Input: one control byte, then the byte stream the peer writes.
//   bit 0  the stream's xid word (its bytes 4 to 7) stays as written; else
//          it is set to the transaction counter, so the deeper checks run
//   bit 1  the socket is installed as the core channel, not a socket of
//          the caller's own
//   bit 2  with bits 4 to 7 clear: the peer keeps its end open after the
//          stream, so a record that claims more than the stream holds ends
//          in the reply time-out (rare, as each such input waits it out)
//   bit 3  a second reply is read after a first that was read whole
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fake_peer.h"
#include "lanrpc.h"
#include "rpc/state.h"
#include "rpc/xdr.h"

namespace {

constexpr uint8_t kKeepXid = 0x01;
constexpr uint8_t kAsCoreChannel = 0x02;
constexpr uint8_t kHoldOpen = 0x04;
constexpr uint8_t kHoldOpenMask = 0xF4;
constexpr uint8_t kSecondReply = 0x08;

// The reply bound while the peer holds its end open: every byte is in the
// socket before the read starts, so only a wait for more runs it out.
constexpr int32_t kHeldReplyTimeoutMs = 2;

// What a read reply leaves in the buffer, by its transport code.
void checkReply(int32_t result, const uint8_t *reply, uint32_t xidBefore) {
  FUZZ_CHECK(result >= 0 && result <= 4);
  const uint32_t xidAfter = lanrpc::defaultSession().xid.load();
  // The counter advances once, and only for a reply with the expected xid.
  FUZZ_CHECK(xidAfter == xidBefore || xidAfter == xidBefore + 1);
  if (result == 1 || result == 2 || result == 3) FUZZ_CHECK(xidAfter == xidBefore);
  if (result != 0) return;
  FUZZ_CHECK(xidAfter == xidBefore + 1);
  const uint32_t mark = lanrpc::hostWordAt(reply);
  const uint32_t length = mark & 0x7FFFFFFFu;
  FUZZ_CHECK((mark & 0x80000000u) != 0);
  FUZZ_CHECK(length >= 24 && length <= LANRPC_REPLY_BUFFER_SIZE - 4);
  FUZZ_CHECK(lanrpc::hostWordAt(reply + 4) == xidBefore);
  FUZZ_CHECK(lanrpc::hostWordAt(reply + 8) == 1);
  FUZZ_CHECK(lanrpc::hostWordAt(reply + 12) == 0);
  FUZZ_CHECK(lanrpc::hostWordAt(reply + 24) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  fuzz::Bytes stream(data + 1, data + size);

  fuzz::Session session;
  if ((control & kKeepXid) == 0 && stream.size() >= 8) {
    lanrpc::putWord(stream.data() + 4, lanrpc::defaultSession().xid.load());
  }
  const bool holdOpen = (control & kHoldOpenMask) == kHoldOpen;
  if (holdOpen) setReplyTimeout(kHeldReplyTimeoutMs);
  const bool asChannel = (control & kAsCoreChannel) != 0;
  const int32_t sock = session.feed(stream, asChannel ? &coreSock : nullptr, holdOpen);

  uint8_t *call = nullptr;
  uint8_t *reply = nullptr;
  FUZZ_CHECK(getRpcBuffers(&call, &reply) == 1);
  uint32_t xidBefore = lanrpc::defaultSession().xid.load();
  int32_t result = getRpcReply(sock, reply);
  checkReply(result, reply, xidBefore);

  if ((control & kSecondReply) != 0 && (result == 0 || result == 4)) {
    // The stream stays in step: the next record starts where this one ended.
    std::memset(reply, 0, LANRPC_REPLY_BUFFER_SIZE);
    xidBefore = lanrpc::defaultSession().xid.load();
    result = getRpcReply(asChannel ? coreSock : sock, reply);
    checkReply(result, reply, xidBefore);
  }
  freeRpcBuffers(&call, &reply);
  FUZZ_CHECK(call == nullptr && reply == nullptr);
  return 0;
}
