// Injected faults: ways in which the unit misbehaves on chosen calls, so that
// clients can be tested against lost, broken and odd replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unitsim {

enum class FaultKind {
    Silence,        // read the call, never answer
    CloseAfterMark, // send the reply's record mark only, then close
    WrongXid,       // answer with the call's xid minus one
    AcceptStatus,   // answer with the given accept status and no results
    Oversized,      // answer with 2000 bytes of results in one fragment
    Fragmented,     // answer in three fragments, sent apart
    Close,          // close the connection without answering
    Status,         // turn the call down: its first result word is the given status
    Twice,          // answer, then send the same reply record again
    NextXid,        // answer with the call's xid plus one
    Cut,            // answer with a short record: the reply header and the given
                    // number of result bytes
    StopReading,    // never answer, and read nothing more from the connection
};

struct FaultSpec {
    FaultKind kind = FaultKind::Silence;
    uint32_t acceptStatus = 0;               // for AcceptStatus
    uint32_t status = 0;                     // for Status
    uint32_t cutAfter = 0;                   // for Cut: result bytes kept
    std::string program;                     // portmap, core, abort, config
    std::optional<uint32_t> procedure;       // empty: every procedure
    std::optional<uint64_t> remaining;       // empty: every matching call
    uint64_t passing = 0;                    // matching calls left alone before it applies
};

// Parses KIND:PROGRAM:PROC[:COUNT[:FROM]]. On failure returns false and says why.
bool parseFault(std::string_view text, FaultSpec &out, std::string &error);

// The faults in force, in the order given; the first one that matches a call
// and has uses left applies to it and uses one up. A fault whose first
// matching call (FROM) is still ahead lets the call pass and counts it.
class FaultTable {
public:
    void add(FaultSpec fault) { faults_.push_back(std::move(fault)); }
    std::optional<FaultSpec> take(std::string_view program, uint32_t procedure);

private:
    std::vector<FaultSpec> faults_;
};

} // namespace unitsim
