// unitsim: a simulated model 6240 gateway. Serves the portmapper and the
// unit's RPC programs on real sockets until SIGTERM or SIGINT.
#include "broadcast_endpoint.hpp"
#include "call_log.hpp"
#include "call_processor.hpp"
#include "dispatcher.hpp"
#include "event_loop.hpp"
#include "firmware_boot.hpp"
#include "gpib_instruments.hpp"
#include "interrupt_channels.hpp"
#include "kept_state.hpp"
#include "options.hpp"
#include "power_cycle.hpp"
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"
#include "server.hpp"
#include "state_report.hpp"
#include "unit_lifecycle.hpp"
#include "service_signals.hpp"
#include "unit_state.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

using namespace unitsim;

// Binds every socket the options ask for and fills in the portmapper's
// registrations with the ports actually bound.
bool bindAll(Server &server, const Options &options, UnitState &state, std::string &error)
{
    namespace p = programs;
    // Each listen call writes the port it really got into bound, so a port option of 0 is
    // registered under the port the system picked.
    uint16_t bound = 0;
    // The portmapper serves the same port over TCP and UDP, and its own port is not added to the
    // registrations.
    if (!server.listenTcp("pmap-tcp", options.listen, options.portmapPort, bound, error) ||
        !server.listenUdp("pmap-udp", options.listen, options.portmapPort, bound, error))
        return false;
    if (options.coreProgram) {
        if (!server.listenTcp("core", options.listen, options.corePort, bound, error))
            return false;
        state.registrations.push_back({p::kCore, p::kVersion1, p::kProtocolTcp, bound});
    }
    // The abort program is always served, but its port goes into state.abortPort rather than the
    // portmapper's registrations.
    if (!server.listenTcp("abort", options.listen, options.abortPort, bound, error))
        return false;
    state.abortPort = bound;
    if (options.configProgram) {
        if (!server.listenTcp("config", options.listen, options.configPort, bound, error))
            return false;
        state.registrations.push_back({p::kConfig, p::kVersion1, p::kProtocolTcp, bound});
    }
    return true;
}

int runUnit(const Options &options)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // SIGTERM and SIGINT are blocked before any thread or socket exists, so they stay pending for
    // the signalfd instead of ending the process.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a socket the peer has closed fails with an error instead of
    // killing the unit.
    signal(SIGPIPE, SIG_IGN);
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::perror("unitsim: signalfd");
        return 1;
    }

    // The command line sets the names, identity and bus address here; keepStateIn below replaces
    // them when its folder already holds a kept state.
    UnitState state;
    state.text.interfaceName = options.interfaceName;
    state.text.hostname = options.hostname;
    state.identity = options.unit.identity;
    if (options.service.busAddress)
        state.settings.gpibAddress = *options.service.busAddress;
    saveConfig(state);
    installFirmwareBoot(state, options.boot);

    GpibInstruments instruments(options.service.instruments);
    instruments.attach(state.bus);

    Dispatcher dispatcher;
    programs::registerPortmap(dispatcher, state);
    // With --no-core none of these procedures exist; the interrupt procedure is added later
    // because it needs the event loop and the interrupt channels.
    if (options.coreProgram) {
        programs::registerCore(dispatcher, state);
        programs::registerBusCommands(dispatcher, state);
        programs::registerDeviceLock(dispatcher, state);
        programs::registerDeviceIo(dispatcher, state);
    }
    programs::registerAbort(dispatcher, state);
    if (options.configProgram) {
        programs::registerConfig(dispatcher, state);
        programs::registerFlash(dispatcher, state, options.flash);
        programs::registerConfigSettings(dispatcher, state);
        programs::registerConfigIdentity(dispatcher, state);
    }

    std::string error;
    // After the programs: the flash procedure's own hook comes first.
    if (!options.boot.persistDir.empty() && !keepStateIn(options.boot.persistDir, state, error)) {
        std::cerr << "unitsim: " << error << '\n';
        return 1;
    }

    // Faults and power cuts keep their own counters, and CallProcessor consults both on every call
    // it handles.
    FaultTable faults;
    for (const FaultSpec &fault : options.faults)
        faults.add(fault);
    PowerCuts powerCuts;
    for (const PowerCut &cut : options.boot.powerCuts)
        powerCuts.add(cut);

    // A log that cannot be opened ends the run with status 1 before any socket is bound.
    CallLog log;
    if (!log.open(options.logPath, error)) {
        std::cerr << "unitsim: " << error << '\n';
        return 1;
    }

    EventLoop loop;
    InterruptChannels interrupts(loop, state.links, {options.service.intrConnect, options.service.srqOnEnable});
    if (options.coreProgram)
        programs::registerInterrupt(dispatcher, state, interrupts);
    if (!watchServiceSignals(loop, interrupts)) {
        std::perror("unitsim: signalfd");
        return 1;
    }
    CallProcessor processor(dispatcher, faults, powerCuts);
    Server server(loop, processor, dispatcher, log);
    // A unit serving every address answers broadcasts on its portmapper
    // socket already.
    BroadcastEndpoint broadcasts(loop, processor, log, std::chrono::milliseconds(options.broadcastDelayMs));
    // bindAll runs first; whichever step fails leaves its reason in error, and the run ends with
    // status 1.
    if (!bindAll(server, options, state, error) ||
        (options.listen != "0.0.0.0" && !broadcasts.listen(options.portmapPort, error))) {
        std::cerr << "unitsim: " << error << '\n';
        return 1;
    }
    // The signalfd becomes readable once SIGTERM or SIGINT is pending; stopping the loop makes run
    // return below.
    loop.watch(signalFd, POLLIN, [&loop](short) { loop.stop(); });
    PowerCycle powerCycle(loop, server, broadcasts, state, options.unit.rebootSilence);
    // A program asking for a reboot starts the power cycle; powerCycle lives until run returns, so
    // the captured reference stays valid while the loop can call it.
    state.requestReboot = [&powerCycle] { powerCycle.start(); };

    // std::endl flushes, so a watcher reading standard output sees 'ready' only after every socket
    // listens.
    std::cout << "ready" << std::endl;
    loop.run();
    ::close(signalFd);
    // Only a normal stop reaches this line; a power cut ends the process earlier and writes no
    // report.
    if (!options.boot.stateFile.empty() && !writeStateReport(options.boot.stateFile, state)) {
        std::cerr << "unitsim: cannot write the state to " << options.boot.stateFile << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    std::string error;
    // Help exits 0, bad options exit 2, and a run exits with runUnit's status, which is 1 when
    // setup fails.
    switch (parseOptions(argc, argv, options, error)) {
    case OptionsResult::Help:
        std::cout << usageText();
        return 0;
    case OptionsResult::Error:
        std::cerr << "unitsim: " << error << "\n(unitsim --help lists the options)\n";
        return 2;
    case OptionsResult::Run:
        break;
    }
    return runUnit(options);
}
