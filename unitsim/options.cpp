/*
 * Turns the command line into an Options record and builds the help text. parseOptions walks argv
 * once and splits '--name=value' into name and value. It matches its own options first, then hands
 * the remaining names to the unit, boot and service parsers in that order. The first failure stops
 * the walk and leaves its reason in error. Numbers go through std::from_chars, which reads decimal
 * digits only and rejects signs, spaces and trailing characters. usageText appends those other
 * modules' usage text and notes to its own lines.
 */
#include "options.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <string_view>

namespace unitsim {

namespace {

// Accepts only a whole, nonempty decimal from 0 to 65535: '70000' fails as out of range, and '80x'
// fails on the leftover character.
bool parsePort(std::string_view text, uint16_t &out)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// Same rules for a 32-bit unsigned value; the broadcast delay is read with it.
bool parseNumber(std::string_view text, uint32_t &out)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// A unit's stored names can be longer than a client may write (32), which
// lets tests see how clients bound what they copy.
constexpr size_t kMaxSettingText = 100;

} // namespace

// The fixed lines are one joined literal; adding the first module's usage string makes the whole
// expression a std::string, and the service notes come last.
std::string usageText()
{
    return "usage: unitsim [options]\n"
           "A simulated model 6240 LAN-to-GPIB gateway: a real server of the portmapper,\n"
           "the core, abort and configuration programs.\n"
           "\n"
           "  --listen ADDR        IPv4 address to serve on (default 127.0.0.1)\n"
           "  --portmap-port N     portmapper TCP and UDP port (default 111)\n"
           "  --core-port N        core program TCP port (default 1024; 0 picks a free one)\n"
           "  --abort-port N       abort program TCP port (default 1025; 0 picks a free one)\n"
           "  --config-port N      configuration program TCP port (default 5556)\n"
           "  --no-config          do not serve or register the configuration program\n"
           "  --no-core            do not serve or register the core program (the portmapper\n"
           "                       then answers port 0 for it)\n"
           "  --broadcast-delay MS answer portmapper queries that arrive by broadcast (on any\n"
           "                       address of the namespace, UDP) after MS milliseconds\n"
           "                       (default 0)\n"
           "  --flash-dump DIR     write what the flash procedure programmed into DIR:\n"
           "                       stream-BASE.bin per image (BASE five hex digits, e.g.\n"
           "                       stream-10000.bin) and pages/NAME per web page\n"
           "  --flash-status N:S   answer the N-th flash record received (from 1) with status\n"
           "                       S and do not take it (repeatable)\n"
           "  --ifname NAME        GPIB interface name (default inst0, at most 100 characters)\n"
           "  --hostname NAME      host name setting (default unit6240, at most 100 characters)\n"
           "  --log FILE           append one line per call record received:\n"
           "                       '<channel> <hex of the record with its marks>', channel one of\n"
           "                       pmap-tcp, pmap-udp, core, abort, config (UDP: the datagram)\n"
           "  --fault KIND:PROGRAM:PROC[:COUNT[:FROM]]\n"
           "                       misbehave on matching calls (repeatable; the first fault\n"
           "                       that matches and has uses left applies). PROGRAM is portmap,\n"
           "                       core, abort or config; PROC a number or *; COUNT how many\n"
           "                       matching calls it applies to (default all, also when\n"
           "                       empty); FROM the first matching call it applies to (from 1,\n"
           "                       counting calls on every connection; default 1). KIND is:\n"
           "                         silence           read the call, never answer\n"
           "                         close-after-mark  send the reply's record mark, then close\n"
           "                         wrong-xid         answer with the call's xid minus one\n"
           "                         accept-status=N   answer with accept status N, no results\n"
           "                                           (the call is not carried out)\n"
           "                         oversized         answer with 2000 bytes of results\n"
           "                         fragmented        answer in 3 fragments, sent apart\n"
           "                         close             close the connection without answering\n"
           "                         status=N          turn the call down: nothing changes and\n"
           "                                           the first result word (status or device\n"
           "                                           error) is N\n"
           "                         twice             answer, then send the same reply record\n"
           "                                           again\n"
           "                         next-xid          answer with the call's xid plus one\n"
           "                         cut=N             answer with a short record: the 24-byte\n"
           "                                           reply header and the first N bytes of\n"
           "                                           the results (all if fewer), the record\n"
           "                                           mark giving that length\n"
           "                         stop-reading      leave the call undone and unanswered and\n"
           "                                           read nothing more from the connection\n"
           "                                           (it closes when the client closes it)\n"
           "                       Over UDP, close, close-after-mark and stop-reading do not\n"
           "                       answer, fragmented answers normally and twice sends the\n"
           "                       reply datagram twice.\n"
           + unitOptionsUsage() + bootOptionsUsage() + serviceUsage() +
           "  --help               show this text\n"
           "\n"
           "Prints 'ready' on standard output once every socket listens; SIGTERM or SIGINT\n"
           "ends it. Bad options exit with status 2.\n" +
           serviceNotes();
}

OptionsResult parseOptions(int argc, char **argv, Options &options, std::string &error)
{
    // Starts at 1 because argv[0] is the program name.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // Only an argument starting with '--' and holding '=' is split: '--core-port=2000' gives
        // name '--core-port' and value '2000'. A single-dash argument such as '-h=x' stays whole
        // and does not match '-h'.
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // Uses the '=' value when there was one, otherwise consumes the next argument. So '--log'
        // as the last argument fails, and '--log --fault' takes '--fault' as the file name.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        auto takePort = [&](uint16_t &port) -> bool {
            if (!takeValue())
                return false;
            if (!parsePort(value, port)) {
                error = std::string(arg) + ": '" + std::string(value) + "' is not a port number";
                return false;
            }
            return true;
        };
        // Names must have 1 to kMaxSettingText characters; the 100 in the message is that
        // constant's value.
        auto takeText = [&](std::string &text) -> bool {
            if (!takeValue())
                return false;
            if (value.empty() || value.size() > kMaxSettingText) {
                error = std::string(arg) + ": must have 1 to 100 characters";
                return false;
            }
            text = std::string(value);
            return true;
        };

        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            return OptionsResult::Help;
        } else if (arg == "--no-config" && !hasValue) {
            // Only matches without '='; '--no-config=x' goes on to the later branches.
            options.configProgram = false;
        } else if (arg == "--listen") {
            in_addr address{};
            ok = takeValue();
            // inet_pton needs a NUL-terminated string, hence the copy. Only dotted IPv4 text
            // passes, and it is stored exactly as typed.
            if (ok && inet_pton(AF_INET, std::string(value).c_str(), &address) != 1) {
                error = "--listen: '" + std::string(value) + "' is not an IPv4 address";
                ok = false;
            }
            if (ok)
                options.listen = std::string(value);
        } else if (arg == "--no-core" && !hasValue) {
            options.coreProgram = false;
        } else if (arg == "--broadcast-delay") {
            // A failed takeValue has already set error, so the message below is only written when
            // the number itself is bad.
            ok = takeValue() && parseNumber(value, options.broadcastDelayMs);
            if (!ok && error.empty())
                error = "--broadcast-delay: '" + std::string(value) + "' is not a number of milliseconds";
        } else if (arg == "--flash-dump") {
            ok = takeValue();
            if (ok)
                options.flash.dumpDir = std::string(value);
        } else if (arg == "--flash-status") {
            // Each --flash-status adds one pair, and the pairs stay in command-line order.
            std::pair<uint64_t, uint32_t> refusal;
            ok = takeValue() && parseFlashRefusal(value, refusal);
            if (ok)
                options.flash.refusals.push_back(refusal);
            else if (error.empty())
                error = "--flash-status: '" + std::string(value) + "' is not N:STATUS with N from 1";
        } else if (arg == "--portmap-port") {
            ok = takePort(options.portmapPort);
        } else if (arg == "--core-port") {
            ok = takePort(options.corePort);
        } else if (arg == "--abort-port") {
            ok = takePort(options.abortPort);
        } else if (arg == "--config-port") {
            ok = takePort(options.configPort);
        } else if (arg == "--ifname") {
            ok = takeText(options.interfaceName);
        } else if (arg == "--hostname") {
            ok = takeText(options.hostname);
        } else if (arg == "--log") {
            ok = takeValue();
            if (ok)
                options.logPath = std::string(value);
        } else if (arg == "--fault") {
            // parseFault explains a rejection in why, which is prefixed with the option and the
            // value as given.
            FaultSpec fault;
            std::string why;
            ok = takeValue();
            if (ok && !parseFault(value, fault, why)) {
                error = "--fault " + std::string(value) + ": " + why;
                ok = false;
            }
            if (ok)
                options.faults.push_back(std::move(fault));
        } else if (isUnitOption(arg)) {
            // A missing value is reported by takeValue; for a bad value, the unit and boot parsers
            // are handed error to fill.
            ok = takeValue() && parseUnitOption(arg, value, options.unit, error);
        } else if (isBootOption(arg)) {
            ok = takeValue() && parseBootOption(arg, value, options.boot, error);
        } else if (const ServiceOptionKind kind = serviceOptionKind(arg); kind != ServiceOptionKind::None) {
            // A flag given '=value' fails with 'takes no value', and a flag is applied with an
            // empty value. For a value option, a failed takeValue keeps its own message because
            // hasValue is false.
            ok = kind == ServiceOptionKind::Value ? takeValue() : !hasValue;
            if (!ok && hasValue)
                error = std::string(arg) + " takes no value";
            ok = ok && applyServiceOption(arg, kind == ServiceOptionKind::Value ? value : "", options.service, error);
        } else {
            // The message quotes the argument as typed, any '=value' included.
            error = "unknown option '" + std::string(argv[i]) + "'";
            ok = false;
        }
        // The first failure ends parsing, and the arguments after it are not looked at.
        if (!ok)
            return OptionsResult::Error;
    }
    // '--help' wins only when no bad argument comes before it, because each argument is checked as
    // it is reached.
    return OptionsResult::Run;
}

} // namespace unitsim
