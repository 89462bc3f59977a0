/*
 * Moves text, settings and identity between the live and saved copies; a restart reloads them,
 * clears the message exchange, errors and bus lines, then runs the hooks.
 */
#include "unit_lifecycle.hpp"

#include "unit_state.hpp"

namespace unitsim {

void saveConfig(UnitState &state)
{
    state.saved = {state.text, state.settings, state.identity};
    if (state.keptChanged)
        state.keptChanged();
}

void reloadConfig(UnitState &state)
{
    state.text = state.saved.text;
    state.settings = state.saved.settings;
    state.identity = state.saved.identity;
}

void reloadFactory(UnitState &state) { state.settings = Settings{}; }

void restartUnit(UnitState &state)
{
    reloadConfig(state);
    state.exchange = MessageExchange{};
    state.errors.clear();
    state.bus.ren = false;
    state.bus.atn = false;
    // Hooks run last, so each one sees the reloaded configuration, no pending messages and an idle
    // bus.
    for (const auto &hook : state.restartHooks)
        hook(state);
    // A restart can start a new image and change what is saved.
    if (state.keptChanged)
        state.keptChanged();
}

} // namespace unitsim
