#include "service_options.hpp"

namespace unitsim {

ServiceOptionKind serviceOptionKind(std::string_view name)
{
    if (name == "--intr-no-connect" || name == "--srq-on-enable")
        return ServiceOptionKind::Flag;
    return ServiceOptionKind::None;
}

bool applyServiceOption(std::string_view name, std::string_view, ServiceOptions &options, std::string &error)
{
    if (name == "--intr-no-connect")
        options.intrConnect = false;
    else if (name == "--srq-on-enable")
        options.srqOnEnable = true;
    else {
        error = "unknown option '" + std::string(name) + "'";
        return false;
    }
    return true;
}

std::string serviceUsage()
{
    return "  --srq-on-enable      raise one service request for a link right after each\n"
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
