/*
 * Parses the command-line options of the service requests and the GPIB bus. serviceOptionKind
 * tells the main parser whether a name belongs here and whether it takes a value, and
 * applyServiceOption then checks that value and stores it in ServiceOptions. Every address is
 * plain decimal from 0 to 30. serviceUsage and serviceNotes supply the matching help text.
 */
#include "service_options.hpp"

#include <charconv>

namespace unitsim {

namespace {

constexpr unsigned kMaxBusAddress = 30;

bool busNumber(std::string_view text, uint8_t &out)
{
    unsigned value = 0;
    const char *end = text.data() + text.size();
    // from_chars takes no sign or spaces, and the checks reject empty text, trailing characters
    // and anything over 30: "7" passes, while "7x", "31" and "" fail.
    const auto parsed = std::from_chars(text.data(), end, value);
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end || value > kMaxBusAddress)
        return false;
    out = static_cast<uint8_t>(value);
    return true;
}

// P or P,S: a primary address, and the one secondary address it answers at.
bool instrumentAddress(std::string_view text, InstrumentAddress &out)
{
    // For "5,2" the primary is 5 and the secondary 2. For "5", npos takes the whole text and the
    // secondary keeps its default. "5," fails on the empty secondary.
    const size_t comma = text.find(',');
    if (!busNumber(text.substr(0, comma), out.primary))
        return false;
    if (comma == std::string_view::npos)
        return true;
    uint8_t secondary = 0;
    if (!busNumber(text.substr(comma + 1), secondary))
        return false;
    out.secondary = secondary;
    return true;
}

} // namespace

ServiceOptionKind serviceOptionKind(std::string_view name)
{
    // Flags take no value; the caller learns from this whether to consume the next argument.
    if (name == "--intr-no-connect" || name == "--srq-on-enable")
        return ServiceOptionKind::Flag;
    if (name == "--instrument" || name == "--bus-address")
        return ServiceOptionKind::Value;
    return ServiceOptionKind::None;
}

bool applyServiceOption(std::string_view name, std::string_view value, ServiceOptions &options,
                        std::string &error)
{
    if (name == "--instrument") {
        // Each --instrument appends, so repeating it adds instruments.
        InstrumentAddress address;
        if (!instrumentAddress(value, address)) {
            error = "--instrument: '" + std::string(value) + "' is not P or P,S with addresses 0 to 30";
            return false;
        }
        options.instruments.push_back(address);
    } else if (name == "--bus-address") {
        uint8_t address = 0;
        if (!busNumber(value, address)) {
            error = "--bus-address: '" + std::string(value) + "' is not an address from 0 to 30";
            return false;
        }
        // A later --bus-address replaces an earlier one.
        options.busAddress = address;
    } else if (name == "--intr-no-connect")
        options.intrConnect = false;
    else if (name == "--srq-on-enable")
        options.srqOnEnable = true;
    else {
        // Reached for any name that serviceOptionKind reports as None.
        error = "unknown option '" + std::string(name) + "'";
        return false;
    }
    return true;
}

std::string serviceUsage()
{
    return "  --instrument P[,S]   an instrument on the GPIB bus at primary address P, or\n"
           "                       answering only at secondary address S of it (repeatable)\n"
           "  --bus-address N      the gateway's own GPIB address setting (default 0)\n"
           "  --srq-on-enable      raise one service request for a link right after each\n"
           "                       device_enable_srq that enables them\n"
           "  --intr-no-connect    accept create_intr_chan but never connect back\n";
}

std::string serviceNotes()
{
    return "\nService requests: the unit connects back to the client after create_intr_chan\n"
           "and sends device_intr_srq calls there. SIGUSR1 raises a service request for\n"
           "every link that has them enabled; SIGUSR2 closes every interrupt channel.\n";
}

} // namespace unitsim
