// The interrupt channel's listener: the records the unit sends on the
// accepted channel, read on the library's own thread and handed to the
// service-request callback. The listener runs on a socketpair end whose
// peer writes the input; the callback keeps what it is given, and that is
// compared with the handles the records carry.
//
// Input: one control byte, then the byte stream the unit sends. The control
// byte's low four bits n: the callback tears the channel down (as a client
// may, with destroy_intr_chan) when it is called for the n-th time; 0 never.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/intr_listener.h"
#include "fake_peer.h"
#include "lanrpc.h"

namespace {

using fuzz::Bytes;

// The listener's record buffer, and where a request's handle length and
// handle start in a record (counted from its body, after the mark).
constexpr size_t kMaxKept = 1196 - 4;
constexpr size_t kHandleLengthAt = 40;
constexpr size_t kHandleAt = 44;

// Written by the listener thread, read once it has been waited for.
std::vector<Bytes> delivered;
unsigned closeAt = 0;

void LANRPC_CALL keepHandle(const char *handle, int32_t length) {
  FUZZ_CHECK(length >= 0 && static_cast<size_t>(length) <= kMaxKept - kHandleAt);
  FUZZ_CHECK(length == 0 || handle != nullptr);
  const auto *bytes = reinterpret_cast<const uint8_t *>(handle);
  delivered.emplace_back(bytes, bytes + length);
  if (delivered.size() == closeAt) destroy_intr_chan();
}

// The handles the listener must deliver for `stream`: one per whole record,
// until a record too short to be a request or the end of the stream.
std::vector<Bytes> expectedHandles(const uint8_t *stream, size_t size) {
  std::vector<Bytes> handles;
  size_t at = 0;
  for (;;) {
    Bytes body;
    bool last = false;
    while (!last) {
      if (size - at < 4) return handles;
      const uint32_t mark = fuzz::wordAt(stream + at);
      at += 4;
      last = (mark & 0x80000000u) != 0;
      const size_t fragment = mark & 0x7FFFFFFFu;
      if (fragment > size - at) return handles;
      const size_t room = kMaxKept - std::min(kMaxKept, body.size());
      body.insert(body.end(), stream + at, stream + at + std::min(fragment, room));
      at += fragment;
    }
    if (body.size() < kHandleAt) return handles;
    const size_t claimed = fuzz::wordAt(body.data() + kHandleLengthAt);
    const size_t length = std::min(claimed, body.size() - kHandleAt);
    handles.emplace_back(body.begin() + kHandleAt, body.begin() + static_cast<std::ptrdiff_t>(kHandleAt + length));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  delivered.clear();
  closeAt = data[0] & 0x0Fu;
  const uint8_t *stream = data + 1;
  const size_t length = size - 1;

  fuzz::Session session;
  lanrpc::defaultSession().setSrqHandler({.plain = keepHandle});
  if (!session.startInterruptChannel({stream, length})) return 0;
  session.awaitListenerEnd();
  session.finish();

  std::vector<Bytes> expected = expectedHandles(stream, length);
  if (closeAt != 0 && expected.size() > closeAt) expected.resize(closeAt);
  FUZZ_CHECK(delivered == expected);
  return 0;
}
