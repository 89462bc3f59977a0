/*
 * Parses power-cut options and counts the calls that match each cut, so the caller learns the
 * moment the power goes for a given call. cutPower then ends the process at once.
 */
#include "power_cut.hpp"

#include "call_pattern.hpp"

#include <unistd.h>


namespace unitsim {

bool parsePowerCut(std::string_view text, PowerCut &out, std::string &error)
{
    const auto parts = splitColons(text);
    if (parts.size() < 3 || parts.size() > 4) {
        error = "a power cut is N:PROGRAM:PROC[:received|answered]";
        return false;
    }
    PowerCut cut;
    // N of 0 is refused: counting starts at 1, so a cut at call 0 could never fire.
    if (!parseNumber(parts[0], cut.call) || cut.call == 0) {
        error = "N must be a number from 1";
        return false;
    }
    if (!parseCallPattern(parts[1], parts[2], cut.program, cut.procedure, error))
        return false;
    if (parts.size() == 4) {
        if (parts[3] == "answered")
            cut.moment = PowerCutMoment::Answered;
        else if (parts[3] != "received") {
            error = "the moment is 'received' or 'answered'";
            return false;
        }
    }
    out = std::move(cut);
    return true;
}

PowerCutMoment PowerCuts::take(std::string_view program, uint32_t procedure)
{
    PowerCutMoment moment = PowerCutMoment::None;
    for (Counted &cut : cuts_) {
        // Every matching cut counts the call, and each fires only when seen equals call. Example:
        // with '2:core:*', the second core call of any procedure returns the cut's moment.
        if (cut.asked.program != program || (cut.asked.procedure && *cut.asked.procedure != procedure))
            continue;
        // Received wins over Answered when two cuts fall on one call.
        if (++cut.seen == cut.asked.call && moment != PowerCutMoment::Received)
            moment = cut.asked.moment;
    }
    return moment;
}

void cutPower()
{
    static constexpr char kLine[] = "unitsim: power cut\n";
    // Uses a raw write because _exit flushes no stdio or iostream buffer; a failed write is
    // ignored.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    ::_exit(0);
}

} // namespace unitsim
