#pragma once
// Writes an object graph as a binary object stream. Ids follow the common writer of the format (one counter
// shared by objects and libraries, breadth-first order, value types inline with negative ids), so a graph
// built the way that writer sees it comes out byte for byte the same.
#include "engine/serial/Graph.h"
#include "engine/serial/Result.h"

#include <cstdint>
#include <vector>

namespace engine::serial {

// Appends the stream for the graph reachable from `root` to `out`. Every value is checked against its
// declaration (primitive type, class of the referenced object, valid UTF-8), so what is written reads back;
// on failure `out` is left as it was.
Status write(const Node& root, std::vector<std::uint8_t>& out);
Result<std::vector<std::uint8_t>> write(const Node& root);

} // namespace engine::serial
