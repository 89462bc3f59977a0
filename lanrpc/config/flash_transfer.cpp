// Data and block-end records of the flash procedure.
#include "config/flash_transfer.h"

#include <algorithm>
#include <cstring>

#include "config/byte_sum.h"
#include "config/config_call.h"
#include "rpc/state.h"

namespace lanrpc {
namespace {

constexpr uint32_t kFlashProcedure = 10003;
// Six argument words precede the data.
constexpr int32_t kRecordWords = 6 * 4;
// A data record's length before rounding: the words, the chunk and three
// bytes of filler (so the mark is 40 + ((chunk + 30) rounded down to 4)).
constexpr int32_t kDataFiller = 3;
// A block-end record carries the six words and four filler bytes.
constexpr int32_t kBlockEndLength = kRecordWords + 4;

struct Record {
  uint32_t chunkIndex;
  uint32_t chunkLength;
  uint32_t blockOffset;
  uint32_t blockBase;
  uint32_t blockLength;
  const uint8_t *data;  // chunkLength bytes
};

// Sends one record and waits for its reply: the transport code if the
// exchange failed, else the unit's status.
int32_t sendRecord(RpcCall &call, const Record &record) {
  const auto length = static_cast<int32_t>(record.chunkLength);
  const int32_t argLength = length > 0 ? kRecordWords + length + kDataFiller : kBlockEndLength;
  const uint32_t checksum = byteSum(record.data, record.chunkLength);
  XdrWriter args = call.begin(kConfigProgram, kConfigVersion, kFlashProcedure, argLength);
  args.word(record.chunkIndex)
      .word(record.chunkLength)
      .word(record.blockOffset)
      .word(record.blockBase)
      .word(record.blockLength)
      .word(checksum)
      .bytes(record.data, record.chunkLength);
  // The filler up to the record's end carries nothing: keep it zero.
  const size_t end = getWord(call.callBuffer()) & 0x7FFFFFFFu;
  std::memset(call.callBuffer() + args.offset(), 0, end + 4 - args.offset());

  const int32_t transport = call.exchange(current().config());
  if (transport != 0) return transport;
  XdrReader results = call.results();
  const int32_t status = results.integer();
  if (results.isShort()) return current().last.transport = kReplyRejected;
  return status;
}

}  // namespace

int32_t transferToFlash(const uint8_t *stream, size_t length, uint32_t blockBase) {
  Session &session = current();
  if (session.config() == -1) return kConfigNotOpen;
  RpcCall call;

  uint32_t chunkIndex = 0;
  size_t inBlock = 0;
  for (size_t position = 0; position < length;) {
    const size_t chunk = std::min(kFlashChunk, length - position);
    int32_t result = sendRecord(call, {chunkIndex, static_cast<uint32_t>(chunk),
                                       static_cast<uint32_t>(position % kFlashBlock), blockBase, 0,
                                       stream + position});
    ++chunkIndex;
    inBlock += chunk;
    if (result != 0) return result;
    position += chunk;
    if (session.progress != nullptr) session.progress(session.progressContext, static_cast<int32_t>(position),
                                                      static_cast<int32_t>(length));
    if (inBlock >= kFlashBlock || position == length) {
      result = sendRecord(call, {chunkIndex, 0, 0, blockBase, static_cast<uint32_t>(inBlock), nullptr});
      blockBase += static_cast<uint32_t>(inBlock);
      inBlock = 0;
      chunkIndex = 0;
      if (result != 0) return result;
    }
  }
  return 0;
}

}  // namespace lanrpc
