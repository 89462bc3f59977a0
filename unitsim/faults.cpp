/*
 * Parses fault specifications written as colon-separated text and picks the fault that applies to
 * each call. parseFault splits the text, reads the kind through parseKind (a fixed name or a
 * name=number form), the program and procedure through parseCallPattern, then an optional count
 * and first call. FaultTable::take walks the faults in order and counts down each matching fault's
 * calls still to pass and its uses left, so each result depends on every earlier call.
 */
#include "faults.hpp"

#include "call_pattern.hpp"

#include <array>
#include <charconv>

namespace unitsim {

namespace {

bool parseKind(std::string_view text, FaultSpec &out)
{
    struct Named {
        std::string_view name;
        FaultKind kind;
    };
    // Fixed names must match the whole text; the three kinds that carry a number are tried only
    // after these.
    static constexpr std::array kinds{
        Named{"silence", FaultKind::Silence},       Named{"close-after-mark", FaultKind::CloseAfterMark},
        Named{"wrong-xid", FaultKind::WrongXid},    Named{"oversized", FaultKind::Oversized},
        Named{"fragmented", FaultKind::Fragmented}, Named{"close", FaultKind::Close},
        Named{"twice", FaultKind::Twice},           Named{"next-xid", FaultKind::NextXid},
        Named{"stop-reading", FaultKind::StopReading},
    };
    for (const auto &named : kinds) {
        if (text == named.name) {
            out.kind = named.kind;
            return true;
        }
    }
    constexpr std::string_view accept = "accept-status=";
    if (text.starts_with(accept)) {
        out.kind = FaultKind::AcceptStatus;
        // Success is whatever parseNumber reports, so a missing or bad number fails the whole kind
        // even though out.kind is already set.
        return parseNumber(text.substr(accept.size()), out.acceptStatus);
    }
    constexpr std::string_view status = "status=";
    if (text.starts_with(status)) {
        out.kind = FaultKind::Status;
        return parseNumber(text.substr(status.size()), out.status);
    }
    constexpr std::string_view cut = "cut=";
    if (text.starts_with(cut)) {
        out.kind = FaultKind::Cut;
        return parseNumber(text.substr(cut.size()), out.cutAfter);
    }
    return false;
}

} // namespace

bool parseFault(std::string_view text, FaultSpec &out, std::string &error)
{
    const auto parts = splitColons(text);
    if (parts.size() < 3 || parts.size() > 5) {
        error = "a fault is KIND:PROGRAM:PROC[:COUNT[:FROM]]";
        return false;
    }
    FaultSpec fault;
    if (!parseKind(parts[0], fault)) {
        error = "unknown fault kind '" + std::string(parts[0]) + "'";
        return false;
    }
    if (!parseCallPattern(parts[1], parts[2], fault.program, fault.procedure, error))
        return false;
    // An empty COUNT, as in KIND:PROG:PROC::FROM, leaves remaining empty, so FROM can be given
    // without limiting the number of uses.
    if (parts.size() >= 4 && !parts[3].empty()) {
        uint64_t count = 0;
        if (!parseNumber(parts[3], count) || count == 0) {
            error = "count must be a positive number";
            return false;
        }
        fault.remaining = count;
    }
    if (parts.size() == 5) {
        uint64_t from = 0;
        if (!parseNumber(parts[4], from) || from == 0) {
            error = "the first call a fault applies to must be a positive number";
            return false;
        }
        // FROM counts matching calls from 1, so FROM 3 sets passing to 2: two matching calls go
        // through and the third is the first one faulted.
        fault.passing = from - 1;
    }
    out = std::move(fault);
    return true;
}

std::optional<FaultSpec> FaultTable::take(std::string_view program, uint32_t procedure)
{
    for (auto &fault : faults_) {
        if (fault.program != program || (fault.procedure && *fault.procedure != procedure))
            continue;
        // A call counted here is not faulted by this entry, but it goes on to the later faults in
        // the list, and one of them may still apply to it.
        if (fault.passing > 0) {
            --fault.passing;
            continue;
        }
        if (fault.remaining) {
            // A used-up fault stays in the list but no longer applies; the call falls through to
            // later faults.
            if (*fault.remaining == 0)
                continue;
            --*fault.remaining;
        }
        // Returns a copy made after the counts changed, so its remaining holds the uses left after
        // this one.
        return fault;
    }
    return std::nullopt;
}

} // namespace unitsim
