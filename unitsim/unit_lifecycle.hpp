// Saving, reloading and restarting the unit: what it keeps across a reboot
// is what was saved last; everything else is lost. A unit that keeps its
// state across a power cut writes it on every save and restart.
#pragma once

namespace unitsim {

struct UnitState;

// Stores the current settings and identity as the saved configuration.
void saveConfig(UnitState &state);
// Goes back to the saved configuration.
void reloadConfig(UnitState &state);
// Resets the settings to the factory's (the identity stays).
void reloadFactory(UnitState &state);
// The unit starts again: the saved configuration, no pending messages, an
// idle bus, then every restart hook in order.
void restartUnit(UnitState &state);

} // namespace unitsim
