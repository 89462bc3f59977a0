/*
 * Reads and writes ONC RPC message headers as XDR words. readCallHeader consumes the fixed call
 * fields and both authentication blocks, leaving the reader at the arguments. Each writer emits
 * its header's words in protocol order.
 */
#include "wire/rpc_message.hpp"

namespace unitsim {

namespace {
constexpr uint32_t kCall = 0;
constexpr uint32_t kReply = 1;
constexpr uint32_t kMsgAccepted = 0;
constexpr uint32_t kMsgDenied = 1;
constexpr uint32_t kRpcMismatch = 0;
constexpr uint32_t kAuthNull = 0;
constexpr size_t kMaxAuthBody = 400;

// Skips one flavour, length and body. A body over 400 bytes makes the whole call unusable,
// whatever its flavour.
bool skipAuth(XdrReader &reader)
{
    uint32_t flavour = 0;
    uint32_t length = 0;
    return reader.u32(flavour) && reader.u32(length) && length <= kMaxAuthBody && reader.skipOpaque(length);
}
} // namespace

CallParse readCallHeader(XdrReader &reader, CallHeader &header)
{
    uint32_t type = 0;
    if (!reader.u32(header.xid) || !reader.u32(type) || type != kCall || !reader.u32(header.rpcVersion))
        return CallParse::Unusable;
    // Tested before the program fields are read, so a version-mismatched call is reported as such
    // even when the rest of it is cut short.
    if (header.rpcVersion != 2)
        return CallParse::WrongRpcVersion;
    if (!reader.u32(header.program) || !reader.u32(header.version) || !reader.u32(header.procedure))
        return CallParse::Unusable;
    if (!skipAuth(reader) || !skipAuth(reader))
        return CallParse::Unusable;
    return CallParse::Ok;
}

void writeAcceptedReply(XdrWriter &writer, uint32_t xid, uint32_t acceptStat)
{
    writer.u32(xid);
    writer.u32(kReply);
    writer.u32(kMsgAccepted);
    writer.u32(kAuthNull);
    // Zero-length verifier body after the AUTH_NULL flavour.
    writer.u32(0);
    writer.u32(acceptStat);
}

void writeRpcMismatch(XdrWriter &writer, uint32_t xid)
{
    writer.u32(xid);
    writer.u32(kReply);
    writer.u32(kMsgDenied);
    writer.u32(kRpcMismatch);
    // Lowest and highest versions supported, both 2.
    writer.u32(2);
    writer.u32(2);
}

void writeCallHeader(XdrWriter &writer, uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure)
{
    writer.u32(xid);
    writer.u32(kCall);
    writer.u32(2);
    writer.u32(program);
    writer.u32(version);
    writer.u32(procedure);
    for (int word = 0; word < 4; ++word) // credential and verifier: AUTH_NULL, empty
        writer.u32(kAuthNull);
}

} // namespace unitsim
