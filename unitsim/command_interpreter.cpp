/*
 * Carries out text command lines against a UnitState. receiveMessage gathers text until a message
 * ends, then passes each line to executeCommand. executeCommand trims the line, upper-cases its
 * header and looks the header up in a static table of handlers. Handlers append replies to
 * exchange.output, or add error codes to state.errors for unknown headers, bad arguments and
 * identity writes refused under the calibration lock. statusByte sums up both queues, and every
 * new command discards an unread reply first.
 */
#include "command_interpreter.hpp"

#include "unit_lifecycle.hpp"
#include "unit_state.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace unitsim {

namespace {

// Bits of the status byte; they are combined with |= in statusByte.
constexpr uint8_t kStatusErrorQueue = 0x04;
constexpr uint8_t kStatusMessageAvailable = 0x10;

std::string upper(std::string_view text)
{
    std::string out(text);
    // Each char goes through unsigned char, so bytes above 0x7F are not passed to toupper as
    // negative values. Only the header is upper-cased; the argument keeps its case.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// A trailing "\r" is dropped, so lines ending in CRLF work. A leading "\r" is kept.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// Each reply ends with one line feed.
void reply(UnitState &state, const std::string &text) { state.exchange.output += text + "\n"; }

// Any code not listed reads "Error". Code 0, reported when the log is empty, reads "No error".
std::string errorText(int32_t code)
{
    switch (code) {
    case 0: return "No error";
    case kErrorUndefinedHeader: return "Undefined header";
    case kErrorSettingsConflict: return "Settings conflict";
    case kErrorDataOutOfRange: return "Data out of range";
    case kErrorQueryInterrupted: return "Query INTERRUPTED";
    default: return "Error";
    }
}

// An identity write: refused while the calibration lock is on, and when
// the value is not acceptable.
void writeIdentity(UnitState &state, bool acceptable, const std::function<void()> &store)
{
    // The lock is checked first: a locked unit given a bad value logs only Settings conflict.
    if (state.identity.calibrationLocked)
        state.errors.add(kErrorSettingsConflict);
    else if (!acceptable)
        state.errors.add(kErrorDataOutOfRange);
    else
        store();
}

using Handler = std::function<void(UnitState &, const std::string &argument)>;

const std::map<std::string, Handler> &commands()
{
    // Built once, on first use. Keys include a trailing "?", so a query and its setting are
    // separate entries, such as "CAL:LOCK?" and "CAL:LOCK".
    static const std::map<std::string, Handler> table{
        {"*IDN?", [](UnitState &s, const std::string &) { reply(s, s.identity.idn()); }},
        {"DIAG:IDN?", [](UnitState &s, const std::string &) { reply(s, s.identity.idn()); }},
        {"CAL:LOCK?", [](UnitState &s, const std::string &) { reply(s, s.identity.calibrationLocked ? "1" : "0"); }},
        {"CAL:LOCK",
         [](UnitState &s, const std::string &arg) {
             // Only exactly "0" or "1" is taken; "ON" or "2" logs Data out of range.
             if (arg == "0" || arg == "1")
                 s.identity.calibrationLocked = arg == "1";
             else
                 s.errors.add(kErrorDataOutOfRange);
         }},
        {"CAL:IDN?", [](UnitState &s, const std::string &) { reply(s, s.identity.userIdn()); }},
        {"CAL:IDN",
         [](UnitState &s, const std::string &arg) {
             // An empty identity is accepted here, whereas CAL:DATE and DIAG:REV refuse an empty
             // value.
             writeIdentity(s, arg.size() <= kMaxUserIdentity, [&] { s.identity.userIdentity = arg; });
         }},
        {"CAL:DATE?", [](UnitState &s, const std::string &) { reply(s, s.identity.calibrationDate); }},
        {"CAL:DATE",
         [](UnitState &s, const std::string &arg) {
             writeIdentity(s, !arg.empty() && arg.size() <= kMaxCalibrationDate,
                           [&] { s.identity.calibrationDate = arg; });
         }},
        {"DIAG:REV",
         [](UnitState &s, const std::string &arg) {
             writeIdentity(s, !arg.empty() && arg.size() <= kMaxRevision, [&] { s.identity.revision = arg; });
         }},
        {"DIAG:SN",
         [](UnitState &s, const std::string &arg) {
             writeIdentity(s, serialAcceptable(arg), [&] { s.identity.serial = arg; });
         }},
        {"*SAV",
         [](UnitState &s, const std::string &arg) {
             if (arg == "0")
                 saveConfig(s);
             else
                 s.errors.add(kErrorDataOutOfRange);
         }},
        {"*CLS", [](UnitState &s, const std::string &) { s.errors.clear(); }},
        {"*STB?", [](UnitState &s, const std::string &) { reply(s, std::to_string(statusByte(s))); }},
        {"SYST:ERR?",
         [](UnitState &s, const std::string &) {
             // With an empty log the reply is 0,"No error".
             const int32_t code = s.errors.take().value_or(0);
             reply(s, std::to_string(code) + ",\"" + errorText(code) + "\"");
         }},
    };
    return table;
}

} // namespace

void executeCommand(UnitState &state, std::string_view line)
{
    line = trimmed(line);
    if (line.empty())
        return;
    // A new command discards a reply that was never read.
    if (!state.exchange.output.empty()) {
        state.exchange.output.clear();
        state.errors.add(kErrorQueryInterrupted);
    }
    const size_t blank = line.find(' ');
    const std::string header = upper(line.substr(0, blank));
    // Only a space separates the header from the argument. "CAL:LOCK\t1" stays one header, is not
    // found in the table, and logs Undefined header.
    const std::string argument(blank == std::string_view::npos ? std::string_view{} : trimmed(line.substr(blank + 1)));
    const auto &table = commands();
    if (auto it = table.find(header); it != table.end())
        it->second(state, argument);
    else
        state.errors.add(kErrorUndefinedHeader);
}

void receiveMessage(UnitState &state, std::string_view text, bool end)
{
    std::string &input = state.exchange.input;
    // Texts without `end` just pile up in input until a text with `end` arrives.
    input.append(text);
    if (!end)
        return;
    std::string_view rest = input;
    while (!rest.empty()) {
        const size_t lineFeed = rest.find('\n');
        executeCommand(state, rest.substr(0, lineFeed));
        // A last line without a line feed is still carried out. Empty lines are skipped inside
        // executeCommand, and input is cleared once every line has run.
        rest = lineFeed == std::string_view::npos ? std::string_view{} : rest.substr(lineFeed + 1);
    }
    input.clear();
}

uint8_t statusByte(const UnitState &state)
{
    // Errors present and a reply waiting give 0x14.
    uint8_t status = 0;
    if (!state.errors.empty())
        status |= kStatusErrorQueue;
    if (!state.exchange.output.empty())
        status |= kStatusMessageAvailable;
    return status;
}

} // namespace unitsim
