// Each program of the unit registers its procedures with the dispatcher.
#pragma once

#include "dispatcher.hpp"
#include "interrupt_channels.hpp"
#include "unit_state.hpp"

namespace unitsim::programs {

void registerPortmap(Dispatcher &dispatcher, UnitState &state);
void registerCore(Dispatcher &dispatcher, UnitState &state);
void registerAbort(Dispatcher &dispatcher, UnitState &state);
void registerConfig(Dispatcher &dispatcher, UnitState &state);
// Further procedures of the core program.
void registerBusCommands(Dispatcher &dispatcher, UnitState &state);
void registerDeviceLock(Dispatcher &dispatcher, UnitState &state);
void registerFlash(Dispatcher &dispatcher, UnitState &state, const FlashOptions &options);
void registerDeviceIo(Dispatcher &dispatcher, UnitState &state);
// Further procedures of the configuration program.
void registerConfigSettings(Dispatcher &dispatcher, UnitState &state);
void registerConfigIdentity(Dispatcher &dispatcher, UnitState &state);
void registerInterrupt(Dispatcher &dispatcher, UnitState &state, InterruptChannels &channels);

} // namespace unitsim::programs
