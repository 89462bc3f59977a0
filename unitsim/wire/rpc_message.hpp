// ONC RPC version 2 messages as the unit sees them: the header of a call it
// receives and the header of the reply it sends back.
#pragma once

#include "wire/xdr.hpp"

#include <cstdint>

namespace unitsim {

struct CallHeader {
    uint32_t xid = 0;
    uint32_t rpcVersion = 0;
    uint32_t program = 0;
    uint32_t version = 0;
    uint32_t procedure = 0;
};

enum class AcceptStat : uint32_t {
    Success = 0,
    ProgUnavail = 1,
    ProgMismatch = 2,
    ProcUnavail = 3,
    GarbageArgs = 4,
    SystemErr = 5,
};

enum class CallParse {
    Ok,          // header read, `reader` now stands at the arguments
    WrongRpcVersion, // a call, but not RPC version 2: answered with a denial
    Unusable,    // not a call, or too short or malformed to answer
};

// Reads the call header, skipping the credential and verifier bodies.
CallParse readCallHeader(XdrReader &reader, CallHeader &header);

// Writes an accepted reply header (AUTH_NULL verifier) with the given status.
void writeAcceptedReply(XdrWriter &writer, uint32_t xid, uint32_t acceptStat);

// Writes a denied reply for a call of another RPC version.
void writeRpcMismatch(XdrWriter &writer, uint32_t xid);

// Writes the header of a call the unit makes itself (AUTH_NULL credential
// and verifier).
void writeCallHeader(XdrWriter &writer, uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure);

} // namespace unitsim
