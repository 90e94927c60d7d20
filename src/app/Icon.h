#pragma once
// The game's icon: a cannon on its stone base under a blue sky, a shot in flight and a monster on the field.
// One list of shapes gives both the SVG and the pixels (supersampled), so the two never drift apart; the
// build writes the installed icons from it and the game gives its window the same picture.
#include <cstdint>
#include <string>
#include <vector>

namespace app::icon {

// A 256 x 256 SVG document.
std::string svg();
// size x size RGBA pixels (straight alpha), rows from the top.
std::vector<std::uint8_t> pixels(int size);

} // namespace app::icon
