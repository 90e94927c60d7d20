// The checks a formation unit of a wave passes before its monsters are placed: every way a unit from a wave
// file can be unplaceable, named, and the edges that still place.
#include "game/waves/WaveUnits.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace COM::HALVORIN::QV;

// A result of nullopt means the unit can be placed; otherwise the exact text is compared, since it
// is what tells the author of a wave file what to change.
TEST(WaveUnitProblem, EachUnplaceableUnitIsNamedAndTheEdgesPlace) {
    struct Case {
        const char* label;
        std::int32_t rows, cols;
        int groups;
        DIRECTION side;
        std::size_t spawnAreas;
        std::optional<std::string> problem;
    };
    // 1 x INT_MAX is the largest slot count an int can hold, while 65536 x 32768 is 2147483648,
    // one more. A grid without slots also has more groups than slots, yet the message names the
    // grid, so that check comes first. RANDOM passes because it stands for a side still to be
    // drawn.
    const Case cases[] = {
        {"a plain unit", 3, 4, 5, DIRECTION::UP, 3, std::nullopt},
        {"a random side", 1, 1, 1, DIRECTION::RANDOM, 3, std::nullopt},
        {"exactly full", 2, 2, 4, DIRECTION::LEFT, 3, std::nullopt},
        {"the largest grid", 1, INT_MAX, 1, DIRECTION::RIGHT, 3, std::nullopt},
        {"no rows", 0, 4, 1, DIRECTION::UP, 3, "a grid of 0 x 4 has no slots"},
        {"negative columns", 2, -1, 1, DIRECTION::UP, 3, "a grid of 2 x -1 has no slots"},
        {"past the int range", 65536, 32768, 1, DIRECTION::UP, 3, "a grid of 65536 x 32768 is too large"},
        {"more groups than slots", 2, 2, 5, DIRECTION::UP, 3, "5 groups do not fit 4 slots"},
        {"behind the base", 2, 2, 1, DIRECTION::DOWN, 3, "side DOWN has no spawn area"},
        {"no such side", 2, 2, 1, static_cast<DIRECTION>(9), 3, "side 9 has no spawn area"},
        {"the field not set up", 2, 2, 1, DIRECTION::UP, 2, "the spawn areas are not set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WAVE_UNIT unit;
        unit.formationRows = c.rows;
        unit.formationCols = c.cols;
        unit.direction = c.side;
        // Only the number of groups matters to the check, so they are left as default records.
        for (int i = 0; i < c.groups; ++i)
            unit.groups.push_back(std::make_shared<UNIT_GROUP>());
        EXPECT_EQ(WaveUnitProblem(unit, c.spawnAreas), c.problem);
    }
}

} // namespace
