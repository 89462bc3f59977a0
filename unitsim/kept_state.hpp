// What the unit keeps across a power cut, in a folder of its own: its flash
// (every stream programmed, the web pages, the factory-code image programmed
// but not yet started) and its saved configuration (identity, settings,
// interface and host names). Each write puts the whole of it into a new file
// that then replaces the old one, so the folder always holds one complete
// state: the last one written.
#pragma once

#include <string>
#include <string_view>

namespace unitsim {

struct UnitState;

// Brings the unit up from what `dir` holds, as a unit comes up when its
// power returns; when `dir` holds nothing yet, `state` stays as the command
// line made it. Then writes the state, and writes it again each time it
// changes (UnitState::keptChanged, and after every flash block: call this
// once the flash procedure is registered, so that its own hook runs first).
// False, with the reason, when `dir` cannot be used or holds a state that
// cannot be read.
bool keepStateIn(const std::string &dir, UnitState &state, std::string &error);

// What the unit keeps, as the file holds it.
std::string keptState(const UnitState &state);
// Takes a kept state back into the saved configuration and the flash of
// `state`; false, with the reason, when `text` is not one.
bool restoreKeptState(std::string_view text, UnitState &state, std::string &error);

} // namespace unitsim
