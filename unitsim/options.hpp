// The command line of the simulated unit.
#pragma once

#include "boot_options.hpp"
#include "faults.hpp"
#include "flash/flash_unit.hpp"
#include "unit_options.hpp"
#include "service_options.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace unitsim {

// The help text says a core or abort port of 0 picks a free port; bindAll then registers the port
// actually bound.
struct Options {
    std::string listen = "127.0.0.1";
    uint16_t portmapPort = 111;
    uint16_t corePort = 1024;
    uint16_t abortPort = 1025;
    uint16_t configPort = 5556;
    bool configProgram = true;
    bool coreProgram = true;
    // Broadcast GETPORT queries are answered after this many milliseconds.
    uint32_t broadcastDelayMs = 0;
    FlashOptions flash;
    std::string interfaceName = "inst0";
    std::string hostname = "unit6240";
    std::string logPath;
    std::vector<FaultSpec> faults;
    UnitOptions unit;
    ServiceOptions service;
    BootOptions boot;
};

// Run starts the unit, Help prints the usage and exits 0, and Error prints the message and exits
// 2.
enum class OptionsResult { Run, Help, Error };

OptionsResult parseOptions(int argc, char **argv, Options &options, std::string &error);
std::string usageText();

} // namespace unitsim
