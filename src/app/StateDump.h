#pragma once
// Writes the game's state as one JSON object (for black-box tests of scripted runs).
#include <string>

namespace engine {
class Engine;
}

namespace app {

std::string stateDumpJson(engine::Engine& engine);
bool writeStateDump(engine::Engine& engine, const std::string& path);

} // namespace app
