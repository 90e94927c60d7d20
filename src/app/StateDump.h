#pragma once
// Writes the game's state as one JSON object (for black-box tests of scripted runs).
#include <string>

namespace engine {
class Engine;
}

namespace app {

std::string stateDumpJson(engine::Engine& engine);
// Why `path` cannot take a state dump (it exists and is not a regular file: a symlink, a FIFO, a device, a
// folder), or an empty text when it can. The dump replaces the file, so anything else would be destroyed.
std::string stateDumpTargetProblem(const std::string& path);
bool writeStateDump(engine::Engine& engine, const std::string& path);

} // namespace app
