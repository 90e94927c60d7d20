#pragma once
// The checks a formation unit of a wave passes before its monsters are placed. A wave file may hold anything:
// a unit that cannot be placed is skipped (the reason goes to the log) and the wave goes on with the others.
#include "game/records/Records.h"

#include <cstddef>
#include <optional>
#include <string>

namespace COM::HALVORIN::QV {

// Why `unit` cannot be placed, or nothing when it can. `spawnAreas`: how many spawn sides the field has set
// up (all three once the controller has started).
std::optional<std::string> WaveUnitProblem(const WAVE_UNIT& unit, std::size_t spawnAreas);

} // namespace COM::HALVORIN::QV
