#pragma once

#include <string_view>

namespace nubo {

class Graphics;

// Reads SVG path data (M L H V C S Q T A Z and their relative forms) into pen calls on a
// Graphics. Arcs become cubic curves.
class SvgPath {
public:
    // Throws std::invalid_argument with the position of the first bad token.
    static void draw(std::string_view data, Graphics& g);
};

} // namespace nubo
