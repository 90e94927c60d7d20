#pragma once
// The headless game scene shared by the game tests.
#include "support/GameFixture.h"

namespace testing_destruction_scene {
using testing_game::GameFixture;
using testing_game::freshFolder;
} // namespace testing_destruction_scene
