// Cutting the unit's power at a chosen call: it stops at once, as a unit
// does when its supply goes, with nothing more written (neither what it
// keeps across a power cut nor its state report) and nothing more sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unitsim {

// When the power goes, relative to the call that triggers it.
enum class PowerCutMoment {
    None,
    Received, // once the call is received (and logged): not carried out, not answered
    Answered, // once the call is carried out and its answer handed to the socket
};

// The `call`-th call (from 1) of `program` (portmap, core, abort, config)
// and `procedure` (empty: any) cuts the power at `moment`.
struct PowerCut {
    uint64_t call = 0;
    std::string program;
    std::optional<uint32_t> procedure;
    PowerCutMoment moment = PowerCutMoment::Received;
};

// Parses N:PROGRAM:PROC[:received|answered]; false, with the reason, when
// the text is not one.
bool parsePowerCut(std::string_view text, PowerCut &out, std::string &error);

// The cuts asked for; each counts the calls that match it.
class PowerCuts {
public:
    void add(PowerCut cut) { cuts_.push_back({std::move(cut), 0}); }
    // Counts a call received; when it is a cut's call, that cut's moment.
    PowerCutMoment take(std::string_view program, uint32_t procedure);

private:
    struct Counted {
        PowerCut asked;
        uint64_t seen;
    };
    std::vector<Counted> cuts_;
};

// The power goes now: a line on standard error, then the process ends with
// status 0 without running any destructor or exit handler.
[[noreturn]] void cutPower();

} // namespace unitsim
