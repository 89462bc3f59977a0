// The unit's state as 'key=value' lines, for tests to read after it ended.
#pragma once

#include <string>

namespace unitsim {

struct UnitState;

std::string stateReport(const UnitState &state);
// Writes the report to `path` (replacing it); false when it cannot.
bool writeStateReport(const std::string &path, const UnitState &state);

} // namespace unitsim
