#pragma once
// Checking a TrueType file before the font parser (which trusts every count and offset in it) reads a byte.
#include <string>
#include <vector>

namespace engine::render {

// Why these bytes are not a TrueType font this game can read safely (cut, damaged, offsets outside the
// file, outlines that run past their glyph, components that loop), or empty when they are.
std::string trueTypeProblem(const std::vector<unsigned char>& bytes);

} // namespace engine::render
